/*
 * Renders a classifier's answers over the unit square into an RGB buffer in memory and saves such
 * a buffer as a PNG file. Drawing goes through Image::set, which clips, so the discs and circles
 * laid over a picture may run past its border. Region and point colors come from two palettes
 * indexed alike, so a class keeps its hue in both.
 */
#include "image.h"

#include <png.h>

#include <cmath>

#include "answers.h"
#include "errors.h"

namespace cli {

namespace {

// Pale and strong shades of eight distinct hues, reused in turn beyond eight classes.
constexpr Color kPale[] = {{171, 198, 228}, {250, 200, 152}, {174, 222, 170}, {240, 170, 170},
                           {205, 190, 225}, {215, 190, 180}, {240, 190, 225}, {225, 225, 160}};
// Entry i is the strong shade of the hue at kPale[i]; keep both tables at eight entries in the
// same order, since the color functions index them modulo 8.
constexpr Color kStrong[] = {{31, 119, 180},  {255, 127, 14}, {44, 160, 44},   {214, 39, 40},
                             {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {188, 189, 34}};
constexpr Color kNoAnswerColor = {235, 235, 235};

}  // namespace

// The byte count is multiplied as size_t because it can pass the int range: 30000 x 30000 pixels
// take 2.7 billion bytes. Neither side may be negative, as the cast would turn it into a huge
// size.
Image::Image(int width, int height, Color background)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) set(px, py, background);
}

void Image::set(int px, int py, Color color) {
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return;
    // Rows lie end to end without padding: in a picture 4 wide, pixel (1, 2) starts at byte (2 * 4
    // + 1) * 3 = 27.
    std::uint8_t* pixel =
        &rgb_[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px)) * 3];
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
}

void Image::disc(double x, double y, double radius, Color fill, Color edge) {
    const double cx = columnOf(x);
    const double cy = rowOf(y);
    // One pixel more than the rounded-up radius makes up for the fraction dropped when the centre
    // is cut to whole pixels.
    const int reach = static_cast<int>(std::ceil(radius)) + 1;
    for (int py = static_cast<int>(cy) - reach; py <= static_cast<int>(cy) + reach; ++py)
        for (int px = static_cast<int>(cx) - reach; px <= static_cast<int>(cx) + reach; ++px) {
            // Measured from the pixel's centre. With radius 3, a distance of 1.5 gets fill and 2.5
            // gets edge, which makes the rim one pixel wide.
            const double distance = std::hypot(px + 0.5 - cx, py + 0.5 - cy);
            if (distance <= radius) set(px, py, distance > radius - 1.0 ? edge : fill);
        }
}

void Image::circle(double x, double y, double radius, Color color) {
    const double pixels = radius * width_;
    // Two steps per pixel of circumference leave no gaps, and the 8 extra keep a tiny circle from
    // having no steps. Radius 0.1 at width 500 is 50 pixels, giving 628 + 8 = 636 steps.
    const int steps = static_cast<int>(2 * kPi * pixels * 2) + 8;
    for (int s = 0; s < steps; ++s) {
        const double angle = 2 * kPi * s / steps;
        set(static_cast<int>(columnOf(x + radius * std::cos(angle))),
            static_cast<int>(rowOf(y + radius * std::sin(angle))), color);
    }
}

// Apart from kNoAnswer, k must not be negative; class 9 takes entry 1 again.
Color regionColor(int k) { return k == kNoAnswer ? kNoAnswerColor : kPale[k % 8]; }
Color pointColor(int k) { return k == kNoAnswer ? Color{90, 90, 90} : kStrong[k % 8]; }

Image decisionRegions(Classifier& classifier, int size, int threads) {
    Image image(size, size, kNoAnswerColor);
    std::vector<float> points;
    points.reserve(2 * static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // Rows run down while y runs up, hence 1.0 - ...; at size 4, pixel (0, 0) samples (0.125,
    // 0.875). The loops that paint the answers must use this same order.
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            points.insert(points.end(),
                          {static_cast<float>((px + 0.5) / size), static_cast<float>(1.0 - (py + 0.5) / size)});
    const std::vector<int> decisions = predictRows(classifier, points.data(), points.size() / 2, threads);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            image.set(px, py, regionColor(decisions[static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                                                    static_cast<std::size_t>(px)]));
    return image;
}

void writePng(const std::string& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_RGB;
    // The first 0 says the samples are already 8-bit, the second lets libpng take tightly packed
    // rows, and the last argument is null because RGB has no color map. A zero result means
    // failure, with the cause in png.message.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels(), 0, nullptr))
        throw DataError(path + ": cannot write the picture (" + png.message + ")");
}

}  // namespace cli
