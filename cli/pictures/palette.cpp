/*
 * Maps a class number to its region colour, point colour and marker by table lookup. The remainder
 * by kHues picks the hue and the quotient picks the marker.
 */
#include "palette.h"

#include <model/classifier.h>

#include "layers.h"

namespace cli {

namespace {

// Pale and strong shades of ten hues: blue, orange, green, red, purple, brown, pink, olive,
// cyan and navy.
constexpr Color kPale[kHues] = {{171, 198, 228}, {250, 200, 152}, {174, 222, 170}, {240, 170, 170},
                                {205, 190, 225}, {215, 190, 180}, {240, 190, 225}, {225, 225, 160},
                                {158, 218, 229}, {176, 184, 218}};
constexpr Color kStrong[kHues] = {{31, 119, 180},  {255, 127, 14}, {44, 160, 44},   {214, 39, 40},
                                  {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {188, 189, 34},
                                  {23, 190, 207},  {44, 62, 140}};
constexpr Color kNoAnswerRegion = {235, 235, 235};
constexpr Color kUnlabelledPoint = {90, 90, 90};
// The order sets which round of classes gets which marker; markerOf() wraps by this table's
// length, written there as 4.
constexpr Marker kMarkers[] = {Marker::Disc, Marker::Square, Marker::Triangle, Marker::Diamond};

}  // namespace

Color regionColor(int k) { return k == kNoAnswer ? kNoAnswerRegion : kPale[k % kHues]; }
Color pointColor(int k) { return k == kNoAnswer ? kUnlabelledPoint : kStrong[k % kHues]; }
// Class 23 has hue 3, red, and 23 / 10 = 2 makes it a triangle. kNoAnswer is handled before the
// division.
Marker markerOf(int k) { return k == kNoAnswer ? Marker::Disc : kMarkers[(k / kHues) % 4]; }

}  // namespace cli
