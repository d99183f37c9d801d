// RGB pictures of decision regions, and their PNG files.
#ifndef ARTMAP_CLI_IMAGE_H
#define ARTMAP_CLI_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "classifier.h"

namespace cli {

constexpr double kPi = 3.14159265358979323846;

struct Color {
    std::uint8_t r, g, b;
};

// A picture of the unit square: pixel (0, 0) is the top left corner, where x = 0 and y = 1.
class Image {
public:
    Image(int width, int height, Color background);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* pixels() const { return rgb_.data(); }  // rows top down, 3 bytes a pixel
    void set(int px, int py, Color color);                      // ignores pixels outside the picture

    // The unit square's point (x, y) in pixels.
    double columnOf(double x) const { return x * width_; }
    double rowOf(double y) const { return (1.0 - y) * height_; }

    void disc(double x, double y, double radius, Color fill, Color edge);  // radius in pixels
    void circle(double x, double y, double radius, Color color);           // radius in unit-square units

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

// Class k's color for regions (pale) and for data points (strong); grey for no answer.
Color regionColor(int k);
Color pointColor(int k);

// The classifier's answer at the centre of every pixel of a size x size picture of the unit
// square, the pixels answered row by row from the top as one batch with up to threads threads;
// the classifier must have two features.
Image decisionRegions(Classifier& classifier, int size, int threads);

// Writes the picture as an 8-bit RGB PNG; throws DataError when it cannot.
void writePng(const std::string& path, const Image& image);

}  // namespace cli

#endif
