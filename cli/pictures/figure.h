// A picture of a two-feature classifier: its decision map with the data and the nodes' boxes on
// it, a title line above, axes in the data's own units and a legend of the class colours.
//
// The layout follows from the map and the legend's labels: the map of SIZE x SIZE pixels lies
// kLeftBand pixels from the left edge (the y axis) and kTitleBand from the top (the title); the
// x axis takes kBottomBand below it and the legend a band to its right, one kLegendRow a line:
// kLegendBand wide, or as wide as its longest label needs up to kWidestLegendBand, beyond which
// labels wrap onto more lines. The picture is kLeftBand + SIZE + that band wide and kTitleBand +
// max(SIZE, legend lines x kLegendRow) + kBottomBand tall. A long title shrinks; a title or axis
// name still too long for its place is cut and ends in an ellipsis.
#ifndef ARTMAP_CLI_FIGURE_H
#define ARTMAP_CLI_FIGURE_H

#include <string>
#include <vector>

#include "image.h"

namespace cli {

constexpr int kTitleBand = 30;
constexpr int kLeftBand = 72;
constexpr int kBottomBand = 44;
constexpr int kLegendBand = 168;         // the legend's band when its labels fit
constexpr int kWidestLegendBand = 344;  // the widest it grows for long labels
constexpr int kLegendRow = 20;

// A feature as the picture shows it: its name and the data values at the map's edges.
struct Axis {
    std::string name;
    double low = 0;   // at the left (x) or bottom (y) edge of the map
    double high = 1;  // at the right or top edge; above low
    double valueAt(double unit) const { return low + unit * (high - low); }
};

// A labelled tick at a place along the axis, 0 (low) to 1 (high).
struct Tick {
    double unit;
    std::string text;
};

// Round values, one, two, two and a half or five times ten to some power apart, about five of
// them over the axis or fewer where their labels would come closer than kTickGap pixels on an
// axis of length pixels: side by side (x), or stacked (y). Each is written with the decimals
// the spacing needs, or in engineering form ("1.5e9") when that makes the widest label narrower.
std::vector<Tick> ticksOf(const Axis& axis, double length, bool stacked);

// A data row in the unit square of scaled features, with its class (kNoAnswer: no label).
struct Point {
    double x;
    double y;
    int k;
};

// A category node's box in the unit square, its class (kNoAnswer: none), and a note on it.
struct NodeBox {
    double left;
    double bottom;
    double right;
    double top;
    int k;
    std::string note;
    bool isPoint() const { return left == right && bottom == top; }
};

enum class LegendKind {
    Class,       // a class's region colour and point marker
    NoAnswer,    // the region where the model gives no answer
    Unlabelled,  // the marker of rows without a label
    NodeBox,     // the outline of a node's box
    PointBox,    // the cross of a node's box that is one point
    Boundary     // a known true boundary drawn over the map
};

struct LegendEntry {
    LegendKind kind;
    std::string label;
    int k = kNoAnswer;  // the class of a Class entry
};

struct Figure {
    explicit Figure(Image regions) : map(std::move(regions)) {}

    std::string title;
    Axis x;
    Axis y;
    Image map;  // the decision regions, square, with whatever the caller drew on them
    double pointRadius = 2;  // in pixels
    int pointOpacity = 255;  // how opaque the data points are drawn, 0 to 255 (opaque)
    std::vector<Point> points;
    std::vector<NodeBox> boxes;
    std::vector<LegendEntry> legend;
};

// Text sizes (em heights in pixels) and the sizes of the small parts.
constexpr double kTitleSize = 14;
constexpr double kSmallestTitleSize = 10;  // a long title shrinks to this before it is cut
constexpr double kLabelSize = 12;  // axis names and legend labels
constexpr double kTickSize = 11;
constexpr int kTickLength = 4;
constexpr double kTickGap = 6;  // the least room between two tick labels
constexpr int kSwatch = 14;         // the legend's sample squares
constexpr int kCrossArm = 3;        // a point box's cross reaches this far each way
constexpr int kTitleLeft = 8;
constexpr int kTitleBaseline = 20;

// What the title, axes and legend add to a map of SIZE x SIZE pixels, for a --size option's help.
std::string bandsText();

// Room for the legend's text in a legend band of the given width.
constexpr int legendTextRoom(int band) { return band - 16 - kSwatch - 8 - 6; }

// Where the parts of a figure go, in pixels.
struct Layout {
    int width;
    int height;
    int mapLeft;
    int mapTop;
    int mapSize;
    int legendLeft;
    // The lines of each legend entry's label, and the legend line each entry starts at.
    std::vector<std::vector<std::string>> legendLines;
    std::vector<int> legendRows;

    int axisRow() const { return mapTop + mapSize; }  // the x axis, just below the map
    int axisColumn() const { return mapLeft - 1; }    // the y axis, just left of it
    int xTickBaseline() const { return axisRow() + kTickLength + 13; }
    int xNameBaseline() const { return axisRow() + 37; }
    int yTickRight() const { return axisColumn() - kTickLength - 3; }  // where the y tick labels end
    int yNameBaseline() const { return 22; }                          // a column: the y name reads upwards
    int swatchTop(int row) const { return mapTop + row * kLegendRow + 3; }  // row: a legend line
    int legendTextLeft() const { return legendLeft + kSwatch + 8; }
    int legendBaseline(int row) const { return mapTop + row * kLegendRow + 14; }
    double titleWidth() const { return width - 2 * kTitleLeft; }
    double xNameWidth() const { return mapSize + kLeftBand; }  // room for the axis names, centred on the map
    double yNameWidth() const { return mapSize + kTitleBand; }
};
Layout layoutOf(const Figure& figure);

// The title as drawn: at kTitleSize when it fits the picture's width, else at the largest size
// down to kSmallestTitleSize that fits, else cut at that size.
struct TitleLine {
    std::string text;
    double size;
};
TitleLine titleLineOf(const Figure& figure, const Layout& layout);

// A Class entry for every label, then "no answer" when some pixel of the map has its colour.
void addClassLegend(Figure& figure, const std::vector<std::string>& labels);
// A NodeBox entry, and a PointBox entry when some box is a point.
void addBoxLegend(Figure& figure);

// The boxes of every committed node of the classifier's networks; the notes give the corners in
// the axes' units.
std::vector<NodeBox> nodeBoxes(Classifier& classifier, const std::vector<std::string>& labels, const Axis& x,
                               const Axis& y);

// The figure as an RGB picture.
Image renderFigure(const Figure& figure);
// The figure as an SVG document: text as text, the map as an embedded PNG, each data point and
// each node box an element of its own (a node box is one rect of class "node").
std::string svgOf(const Figure& figure);

}  // namespace cli

#endif
