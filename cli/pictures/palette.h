// The colours and point markers that tell classes apart in pictures.
//
// Classes 0 to 9 have ten distinct hues and round markers. Beyond ten classes the hues repeat
// in the same order and the marker changes with each round of ten: classes 10 to 19 are
// squares, 20 to 29 triangles, 30 to 39 diamonds, and from 40 on the rounds start again.
#ifndef ARTMAP_CLI_PALETTE_H
#define ARTMAP_CLI_PALETTE_H

#include <cstdint>

namespace cli {

struct Color {
    std::uint8_t r, g, b;
};

inline bool operator==(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

enum class Marker { Disc, Square, Triangle, Diamond };

// Each marker covers the area of a disc of radius r: a square of half side kSquareHalfSide * r,
// a diamond of half diagonal kDiamondHalfDiagonal * r, a triangle pointing up of inradius
// kTriangleInradius * r.
constexpr double kSquareHalfSide = 0.886227;       // sqrt(pi) / 2
constexpr double kDiamondHalfDiagonal = 1.253314;  // sqrt(pi / 2)
constexpr double kTriangleInradius = 0.777567;     // sqrt(pi / (3 sqrt(3)))

constexpr int kHues = 10;

// Class k's colour for regions (pale) and for data points (strong); greys for kNoAnswer: a pale
// grey where the model gives no answer, a dark grey for rows without a label.
Color regionColor(int k);
Color pointColor(int k);
Marker markerOf(int k);

constexpr Color kWhite = {255, 255, 255};
constexpr Color kInk = {33, 33, 33};          // text, axes
constexpr Color kPointEdge = {40, 40, 40};    // the outline of every data point
constexpr Color kBoundary = {0, 0, 0};        // a known true class boundary

}  // namespace cli

#endif
