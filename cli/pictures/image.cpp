/*
 * Keeps a picture as packed RGB bytes, draws into it and encodes it with libpng. Drawing ends in
 * set() or blend(), which drop pixels outside the picture, so shapes may overlap its borders
 * without checks of their own. decisionRegions() builds a picture from a classifier's answers, and
 * writePng() passes encodePng()'s bytes to replaceFile().
 */
#include "image.h"

#include <model/answers.h>
#include <model/errors.h>
#include <model/files.h>

#include <png.h>

#include <algorithm>
#include <cmath>

#include "layers.h"

namespace cli {

namespace {

// Each marker's distance from its centre, scaled so that every shape covers the area of the
// disc whose radius the distance is compared with; (dx, dy) in pixels, y down.
double markerDistance(Marker shape, double dx, double dy) {
    // Dividing by the shape's constant makes its border lie at the disc's radius. For radius 10 a
    // square reaches 8.86 pixels from its centre, and its area of 17.72 squared is about 314, that
    // of the disc.
    switch (shape) {
        case Marker::Square:
            return std::max(std::abs(dx), std::abs(dy)) / kSquareHalfSide;
        case Marker::Diamond:
            return (std::abs(dx) + std::abs(dy)) / kDiamondHalfDiagonal;
        case Marker::Triangle: {  // the farthest of the three edges, measured along their normals
            // The normals point straight down and to the upper right and upper left (0.866025 is
            // half the square root of 3), so the triangle points up. The largest projection
            // decides, since a point is inside only when it is behind all three edges.
            const double edges = std::max({dy, 0.866025 * dx - 0.5 * dy, -0.866025 * dx - 0.5 * dy});
            return edges / kTriangleInradius;
        }
        case Marker::Disc:
            break;
    }
    return std::hypot(dx, dy);
}

}  // namespace

// The factors are widened before they are multiplied, so the byte count of a large picture does
// not overflow int.
Image::Image(int width, int height, Color background)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    fill(0, 0, width, height, background);
}

// There is no bounds check here; callers test the position first or loop within the picture's
// size.
Color Image::at(int px, int py) const {
    const std::uint8_t* pixel =
        &rgb_[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px)) * 3];
    return {pixel[0], pixel[1], pixel[2]};
}

void Image::set(int px, int py, Color color) {
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return;
    std::uint8_t* pixel =
        &rgb_[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px)) * 3];
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
}

void Image::blend(int px, int py, Color color, int coverage) {
    // The bounds are tested before at() reads the pixel. Coverage must not exceed 255, or the old
    // colour's weight would turn negative.
    if (px < 0 || py < 0 || px >= width_ || py >= height_ || coverage <= 0) return;
    const Color old = at(px, py);
    auto mix = [coverage](std::uint8_t from, std::uint8_t to) {
        // Adding 127 rounds to the nearest value: from 255 to 33 at coverage 128 gives (32385 +
        // 4224 + 127) / 255 = 144.
        return static_cast<std::uint8_t>((from * (255 - coverage) + to * coverage + 127) / 255);
    };
    set(px, py, {mix(old.r, color.r), mix(old.g, color.g), mix(old.b, color.b)});
}

// x = 1 falls one past the last column, for example 100 in a width of 100, and is clamped to 99.
// The picture must be at least one pixel wide for the clamp range to be valid.
int Image::pixelColumnOf(double x) const {
    return std::clamp(static_cast<int>(std::floor(columnOf(x))), 0, width_ - 1);
}

int Image::pixelRowOf(double y) const { return std::clamp(static_cast<int>(std::floor(rowOf(y))), 0, height_ - 1); }

void Image::marker(double cx, double cy, double radius, Marker shape, Color fill, Color edge, int opacity) {
    // The triangle reaches farthest: its top corner lies twice its inradius from the centre.
    const int reach = static_cast<int>(std::ceil(radius * 2 * kTriangleInradius)) + 1;
    for (int py = static_cast<int>(cy) - reach; py <= static_cast<int>(cy) + reach; ++py)
        for (int px = static_cast<int>(cx) - reach; px <= static_cast<int>(cx) + reach; ++px) {
            // Distance is taken from the pixel's centre, hence the 0.5. With radius 5, scaled
            // distances above 4 and up to 5 get the edge colour, and smaller ones the fill.
            const double distance = markerDistance(shape, px + 0.5 - cx, py + 0.5 - cy);
            if (distance <= radius) blend(px, py, distance > radius - 1.0 ? edge : fill, opacity);
        }
}

void Image::circle(double x, double y, double radius, Color color) {
    const double pixels = radius * width_;
    // About two steps per pixel of circumference leave no gaps, and the extra 8 serve tiny
    // circles. A radius of 0.25 in a width of 400 is 100 pixels and takes 1264 steps. The count
    // follows the width alone.
    const int steps = static_cast<int>(2 * kPi * pixels * 2) + 8;
    for (int s = 0; s < steps; ++s) {
        const double angle = 2 * kPi * s / steps;
        set(static_cast<int>(columnOf(x + radius * std::cos(angle))),
            static_cast<int>(rowOf(y + radius * std::sin(angle))), color);
    }
}

void Image::fill(int left, int top, int width, int height, Color color) {
    // Clipping the loop bounds up front saves visiting pixels outside; a width or height of zero
    // or less draws nothing.
    for (int py = std::max(top, 0); py < std::min(top + height, height_); ++py)
        for (int px = std::max(left, 0); px < std::min(left + width, width_); ++px) set(px, py, color);
}

void Image::outline(int left, int top, int right, int bottom, Color color) {
    for (int px = left; px <= right; ++px) {
        set(px, top, color);
        set(px, bottom, color);
    }
    for (int py = top; py <= bottom; ++py) {
        set(left, py, color);
        set(right, py, color);
    }
}

void Image::cross(int px, int py, int arm, Color color) {
    for (int d = -arm; d <= arm; ++d) {
        set(px + d, py, color);
        set(px, py + d, color);
    }
}

void Image::paste(const Image& source, int left, int top) {
    for (int py = 0; py < source.height(); ++py)
        for (int px = 0; px < source.width(); ++px) set(left + px, top + py, source.at(px, py));
}

Image decisionRegions(Classifier& classifier, int size, int threads, double margin) {
    Image image(size, size, regionColor(kNoAnswer));
    std::vector<float> points;
    points.reserve(2 * static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // Stretches 0 to 1 over the widened square, then clips. With margin 0.1, 0.5 stays 0.5, while
    // 0.05 becomes -0.04 and is clipped to 0.
    auto unit = [&](double along) { return static_cast<float>(std::clamp(along * (1 + 2 * margin) - margin, 0.0, 1.0)); };
    // Points are added row by row, and the loop that colours the pixels relies on that order to
    // find each decision. y is flipped because row 0 is the top, where y is near 1.
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            points.insert(points.end(), {unit((px + 0.5) / size), unit(1.0 - (py + 0.5) / size)});
    const std::vector<int> decisions = predictRows(classifier, points.data(), points.size() / 2, threads);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            image.set(px, py, regionColor(decisions[static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                                                    static_cast<std::size_t>(px)]));
    return image;
}

std::vector<unsigned char> encodePng(const Image& image) {
    // Zeroing the struct matters: libpng expects its unused fields, the internal pointer among
    // them, to be null.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<unsigned char> bytes;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels(), 0, nullptr)) {
        bytes.resize(size);
        if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels(), 0, nullptr)) {
            // size went in as the buffer's capacity and came back as the bytes written, so any
            // surplus is trimmed.
            bytes.resize(size);
            return bytes;
        }
    }
    throw DataError(std::string("cannot encode the picture (") + png.message + ")");
}

void writePng(const std::string& path, const Image& image) {
    // Encoding comes first, so a picture that cannot be encoded throws before replaceFile() is
    // called.
    const std::vector<unsigned char> bytes = encodePng(image);
    replaceFile(path, [&bytes](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
}

}  // namespace cli
