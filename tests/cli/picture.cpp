/*
 * Loads a PNG through libpng into packed RGB bytes, then looks up pixels, cuts out parts and
 * counts the pixels that are not white. A failed read gives a Picture of width 0, and at() checks
 * no bounds, so test the size first.
 */
#include "picture.h"

#include <png.h>

Rgb Picture::at(int x, int y) const {
    const auto* p =
        &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
}

Picture Picture::crop(int left, int top, int cropWidth, int cropHeight) const {
    Picture part;
    // A part that reaches past an edge gives an empty picture, not a clipped one.
    if (left < 0 || top < 0 || left + cropWidth > width || top + cropHeight > height) return part;
    part.width = cropWidth;
    part.height = cropHeight;
    for (int y = top; y < top + cropHeight; ++y)
        for (int x = left; x < left + cropWidth; ++x) {
            const Rgb pixel = at(x, y);
            part.rgb.insert(part.rgb.end(), pixel.begin(), pixel.end());
        }
    return part;
}

long Picture::inkIn(int left, int top, int right, int bottom) const {
    long ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ink += at(x, y) != Rgb{255, 255, 255};
    return ink;
}

Picture readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // Set between the two libpng calls, because PNG_IMAGE_SIZE below depends on the format.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}
