// RGB pictures, the drawing they need, and their PNG form.
#ifndef ARTMAP_CLI_IMAGE_H
#define ARTMAP_CLI_IMAGE_H

#include <model/classifier.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layers.h"
#include "palette.h"

namespace cli {

constexpr double kPi = 3.14159265358979323846;

// A raster of RGB pixels; pixel (0, 0) is the top left corner. Read as a picture of the unit
// square, the top left corner is where x = 0 and y = 1.
class Image {
public:
    Image(int width, int height, Color background);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* pixels() const { return rgb_.data(); }  // rows top down, 3 bytes a pixel
    Color at(int px, int py) const;                             // the pixel, which must lie in the picture
    void set(int px, int py, Color color);                      // ignores pixels outside the picture
    // Mixes color into the pixel by coverage, 0 (none) to 255 (all); ignores pixels outside.
    void blend(int px, int py, Color color, int coverage);

    // The unit square's point (x, y) in pixels, and the pixel that holds it (clamped into the picture).
    double columnOf(double x) const { return x * width_; }
    double rowOf(double y) const { return (1.0 - y) * height_; }
    int pixelColumnOf(double x) const;
    int pixelRowOf(double y) const;

    // A filled marker centred on the pixel position (cx, cy), of the area of a disc of the given
    // radius in pixels, with a one-pixel edge, mixed into the picture by opacity (255: opaque).
    void marker(double cx, double cy, double radius, Marker shape, Color fill, Color edge, int opacity = 255);
    void circle(double x, double y, double radius, Color color);  // unit-square centre and radius
    void fill(int left, int top, int width, int height, Color color);
    void outline(int left, int top, int right, int bottom, Color color);  // corners inclusive
    void cross(int px, int py, int arm, Color color);                     // arms of arm pixels each way
    void paste(const Image& source, int left, int top);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

// The classifier's answer, in regionColor, at the centre of every pixel of a size x size picture of the unit
// square widened by margin of its side on each side (the centres beyond it clipped into it, as
// test clips data beyond the training range), the pixels answered row by row from the top as
// one batch with up to threads threads; the classifier must have two features.
Image decisionRegions(Classifier& classifier, int size, int threads, double margin = 0);

// The picture as the bytes of an 8-bit RGB PNG file; throws DataError when it cannot.
std::vector<unsigned char> encodePng(const Image& image);
// Writes the picture as a PNG file (replacing it whole); throws DataError when it cannot.
void writePng(const std::string& path, const Image& image);

}  // namespace cli

#endif
