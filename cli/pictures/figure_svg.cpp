// A figure as an SVG document.
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "figure.h"
#include "font.h"
#include "utf8.h"

namespace cli {

namespace {

constexpr const char* kSwatchEdgeHex = "#a0a0a0";

// A coordinate rounded to hundredths, in its shortest form.
std::string num(double value) {
    // Adding 0.0 turns a rounded -0 into 0, so no coordinate reads "-0". For example 12.3456
    // becomes 12.35 and 7.0 becomes 7. std::to_chars ignores the locale, so the decimal mark is a
    // point.
    char text[64];
    const double rounded = std::round(value * 100) / 100 + 0.0;
    const auto result = std::to_chars(text, text + sizeof text, rounded);
    return std::string(text, result.ptr);
}

std::string hex(Color color) {
    static const char* digits = "0123456789abcdef";
    std::string text = "#";
    // Each channel gives two digits, the high four bits first: 160 is 10 * 16 + 0 and becomes
    // "a0".
    for (const std::uint8_t channel : {color.r, color.g, color.b}) {
        text += digits[channel >> 4];
        text += digits[channel & 15];
    }
    return text;
}

// Text as XML character data or an attribute value: any bytes in, well-formed UTF-8 out.
std::string escaped(std::string_view text) {
    // The text is converted to UTF-8 first and escaped byte by byte afterwards. Bytes of
    // multi-byte characters are all above 127, so they match no case and pass through whole. The
    // quote is escaped too, so that the result can stand inside a quoted attribute.
    std::string out;
    for (const char ch : utf8Of(displayedCodePoints(text))) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes make a group of 24 bits, written as four letters of six bits each. With left
    // bytes remaining, left + 1 letters carry data and "=" fills the rest: the single byte 77
    // gives the values 19 and 16, hence "TQ==". No bytes give an empty text.
    for (std::size_t n = 0; n < bytes.size(); n += 3) {
        const std::size_t left = bytes.size() - n;
        const unsigned group = bytes[n] << 16 | (left > 1 ? bytes[n + 1] << 8 : 0) | (left > 2 ? bytes[n + 2] : 0);
        for (std::size_t c = 0; c < 4; ++c)
            text += c <= left ? alphabet[(group >> (18 - 6 * c)) & 63] : '=';
    }
    return text;
}

class SvgWriter {
public:
    // Integers such as the picture's width go straight into the stream, and a global locale that
    // groups digits would write 1200 as "1,200". The classic locale keeps them plain.
    SvgWriter() { out.imbue(std::locale::classic()); }

    std::ostringstream out;

    // Only content is escaped. cls and extra are copied into the tag as they are, so extra must be
    // finished attributes that begin with a space.
    void text(double x, double y, double size, const std::string& content, const std::string& cls,
              const std::string& extra = "") {
        out << "<text class=\"" << cls << "\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" font-size=\"" << num(size)
            << '"' << extra << '>' << escaped(content) << "</text>\n";
    }

    // A legend label of one line or more, the whole label as the text: a wrapped one puts each
    // line in a tspan of its own, one kLegendRow below the other.
    void legendLabel(double x, double y, const std::vector<std::string>& lines) {
        out << "<text class=\"legend-label\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" font-size=\""
            << num(kLabelSize) << "\">";
        // layoutOf gives every entry at least one line, an empty one if need be. In a wrapped
        // label each tspan returns to x, and dy counts from the line before, so the first has 0
        // and the others one row each.
        if (lines.size() == 1) {
            out << escaped(lines[0]);
        } else {
            for (std::size_t n = 0; n < lines.size(); ++n)
                out << "<tspan x=\"" << num(x) << "\" dy=\"" << (n == 0 ? 0 : kLegendRow) << "\">" << escaped(lines[n])
                    << "</tspan>";
        }
        out << "</text>\n";
    }

    // A cross centred on (cx, cy), of arms kCrossArm long each way.
    void cross(double cx, double cy, const std::string& stroke, const std::string& extra = "") {
        // The lower-case h and v are relative moves: a cross at (10, 20) is "M7 20h6M10 17v6". As
        // in text(), extra needs its leading space.
        out << "<path" << extra << " d=\"M" << num(cx - kCrossArm) << ' ' << num(cy) << 'h' << 2 * kCrossArm << 'M'
            << num(cx) << ' ' << num(cy - kCrossArm) << 'v' << 2 * kCrossArm << "\" stroke=\"" << stroke << "\"/>\n";
    }

    // A marker of the area of a disc of radius r, its edge inside that area as in the PNG.
    void marker(double cx, double cy, double radius, Marker shape, Color fill, const std::string& cls) {
        // The edge is a stroke one pixel wide, centred on the shape's path, so half of it lies
        // outside. Drawing a disc of radius 4 at 3.5 puts the outer rim of its stroke back at 4.
        const double r = radius - 0.5;
        // This ends the element, so it has to be written last. It sets no stroke: the markers
        // inherit theirs from the group around them, which both callers open first.
        const std::string paint = " fill=\"" + hex(fill) + "\"/>\n";
        auto polygon = [&](std::initializer_list<std::pair<double, double>> corners) {
            out << "<polygon class=\"" << cls << "\" points=\"";
            const char* gap = "";
            for (const auto& [dx, dy] : corners) {
                out << gap << num(cx + dx) << ',' << num(cy + dy);
                gap = " ";
            }
            out << '"' << paint;
        };
        switch (shape) {
            case Marker::Disc:
                out << "<circle class=\"" << cls << "\" cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\""
                    << num(r) << '"' << paint;
                break;
            case Marker::Square: {
                const double h = r * kSquareHalfSide;
                out << "<rect class=\"" << cls << "\" x=\"" << num(cx - h) << "\" y=\"" << num(cy - h)
                    << "\" width=\"" << num(2 * h) << "\" height=\"" << num(2 * h) << '"' << paint;
                break;
            }
            case Marker::Diamond: {
                const double d = r * kDiamondHalfDiagonal;
                // The corners run from the top clockwise; y grows downwards in SVG, so -d is the
                // upper one.
                polygon({{0, -d}, {d, 0}, {0, d}, {-d, 0}});
                break;
            }
            case Marker::Triangle: {
                const double in = r * kTriangleInradius;
                // An equilateral triangle with its centre at (cx, cy): the tip is twice the
                // inradius above it and the base one inradius below. An inradius of 1 puts the
                // corners at (0, -2), (1.73, 1) and (-1.73, 1), with sides of 3.46.
                polygon({{0, -2 * in}, {std::sqrt(3.0) * in, in}, {-std::sqrt(3.0) * in, in}});
                break;
            }
        }
    }
};

void writePointsAndBoxes(SvgWriter& svg, const Figure& figure, const Layout& layout) {
    // Positions stay fractional here, where the PNG picks whole pixels for boxes. row turns y
    // over, since 1 is the map's top: on a 400 pixel map y = 0.25 lands at 30 + 300 = 330.
    auto column = [&](double x) { return layout.mapLeft + x * layout.mapSize; };
    auto row = [&](double y) { return layout.mapTop + (1 - y) * layout.mapSize; };
    svg.out << "<g class=\"points\" stroke=\"" << hex(kPointEdge) << '"';
    // Each marker mixed into what lies below it, as the PNG mixes it.
    if (figure.pointOpacity < 255) {
        // An opacity of 128 becomes 0.5. Fill and stroke each get it, and the markers inherit both
        // from the group; at 255 the attributes are left out, as opaque is SVG's default.
        const std::string opacity = num(figure.pointOpacity / 255.0);
        svg.out << " fill-opacity=\"" << opacity << "\" stroke-opacity=\"" << opacity << '"';
    }
    svg.out << ">\n";
    for (const Point& point : figure.points)
        svg.marker(column(point.x), row(point.y), figure.pointRadius, markerOf(point.k), pointColor(point.k), "point");
    // Without fill="none" the boxes would inherit the ink colour set on the svg element and cover
    // the map.
    svg.out << "</g>\n<g class=\"nodes\" fill=\"none\">\n";
    for (const NodeBox& box : figure.boxes) {
        const std::string stroke = hex(pointColor(box.k));
        const double left = column(box.left);
        const double top = row(box.top);
        const double width = column(box.right) - left;
        // Equal box sides pass through the same arithmetic, so their difference is exactly 0 and
        // the tests against 0 below are reliable. Boxes from nodeBoxes have their sides in order,
        // so neither extent is negative.
        const double height = row(box.bottom) - top;
        // The rect is written even for a box with no area, because it carries the note, which
        // viewers commonly show as a tooltip.
        svg.out << "<rect class=\"node\" x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(width)
                << "\" height=\"" << num(height) << "\" stroke=\"" << stroke << "\"><title>" << escaped(box.note)
                << "</title></rect>\n";
        // A rect without width or height shows nothing: a point box is a cross, a flat one a line.
        if (box.isPoint())
            svg.cross(left, top, stroke, " class=\"point-box\"");
        else if (width == 0 || height == 0)
            svg.out << "<path class=\"flat-box\" d=\"M" << num(left) << ' ' << num(top) << 'L'
                    << num(left + width) << ' ' << num(top + height) << "\" stroke=\"" << stroke << "\"/>\n";
    }
    svg.out << "</g>\n";
}

void writeAxes(SvgWriter& svg, const Figure& figure, const Layout& layout) {
    // A line one pixel wide fills exactly one pixel column or row when centred on it, hence the
    // half: the y axis in column 71 is drawn at x = 71.5.
    const double axisRow = layout.axisRow() + 0.5;
    const double axisColumn = layout.axisColumn() + 0.5;
    // The path's d attribute stays open here. The two tick loops add their strokes to it and the
    // quote after them closes it, so nothing else may be written in between.
    svg.out << "<path class=\"axes\" fill=\"none\" stroke=\"" << hex(kInk) << "\" d=\"M" << num(axisColumn) << ' '
            << num(layout.mapTop) << "V" << num(axisRow) << "H" << num(layout.mapLeft + layout.mapSize);
    // The same calls as in the PNG, with the same lengths, so both pictures show the same ticks
    // and labels.
    const std::vector<Tick> xTicks = ticksOf(figure.x, layout.mapSize, false);
    const std::vector<Tick> yTicks = ticksOf(figure.y, layout.mapSize, true);
    for (const Tick& tick : xTicks)
        svg.out << "M" << num(layout.mapLeft + tick.unit * layout.mapSize) << ' ' << num(axisRow) << 'v' << kTickLength;
    for (const Tick& tick : yTicks)
        svg.out << "M" << num(axisColumn) << ' ' << num(layout.mapTop + (1 - tick.unit) * layout.mapSize) << 'h'
                << -kTickLength;
    svg.out << "\"/>\n";
    // Labels are elements of their own and have to wait until the path is closed. The anchor
    // leaves the centring to the viewer, so it holds even if its font is wider or narrower than
    // the one textWidth measures.
    for (const Tick& tick : xTicks)
        svg.text(layout.mapLeft + tick.unit * layout.mapSize, layout.xTickBaseline(), kTickSize, tick.text, "tick x",
                 " text-anchor=\"middle\"");
    for (const Tick& tick : yTicks)
        svg.text(layout.yTickRight(), layout.mapTop + (1 - tick.unit) * layout.mapSize + 4, kTickSize, tick.text,
                 "tick y", " text-anchor=\"end\"");

    const double middle = layout.mapTop + layout.mapSize / 2.0;
    svg.text(layout.mapLeft + layout.mapSize / 2.0, layout.xNameBaseline(), kLabelSize,
             fittedText(figure.x.name, kLabelSize, layout.xNameWidth()), "axis-name x", " text-anchor=\"middle\"");
    // The rotation turns about the text's own anchor point, so the name reads upwards and stays
    // centred on the map's middle.
    svg.text(layout.yNameBaseline(), middle, kLabelSize, fittedText(figure.y.name, kLabelSize, layout.yNameWidth()),
             "axis-name y",
             " text-anchor=\"middle\" transform=\"rotate(-90 " + num(layout.yNameBaseline()) + ' ' + num(middle) +
                 ")\"");
}

// A legend entry's sample, as the PNG draws it.
void writeSwatch(SvgWriter& svg, const LegendEntry& entry, bool withPoints, int left, int top) {
    const double centre = kSwatch / 2.0;
    // A side of 13 starting half a pixel in, plus the stroke's half pixel on either side, fills
    // the 14 pixels of kSwatch.
    auto square = [&](const std::string& fill, const std::string& stroke) {
        svg.out << "<rect x=\"" << num(left + 0.5) << "\" y=\"" << num(top + 0.5) << "\" width=\"" << kSwatch - 1
                << "\" height=\"" << kSwatch - 1 << "\" fill=\"" << fill << "\" stroke=\"" << stroke << "\"/>\n";
    };
    // The group supplies the edge colour that SvgWriter::marker leaves out. It sets no opacity, so
    // legend markers stay opaque even when the figure's points are not.
    auto marker = [&](Marker shape, Color fill) {
        svg.out << "<g stroke=\"" << hex(kPointEdge) << "\">";
        svg.marker(left + centre, top + centre, 4, shape, fill, "swatch-point");
        svg.out << "</g>\n";
    };
    switch (entry.kind) {
        case LegendKind::Class:
        case LegendKind::NoAnswer:
            // As in the PNG, a NoAnswer entry has kNoAnswer as its k, so one call serves both
            // kinds.
            square(hex(regionColor(entry.k)), kSwatchEdgeHex);
            if (entry.kind == LegendKind::Class && withPoints) marker(markerOf(entry.k), pointColor(entry.k));
            break;
        case LegendKind::Unlabelled:
            marker(Marker::Disc, pointColor(kNoAnswer));
            break;
        case LegendKind::NodeBox:
            square("none", hex(kInk));
            break;
        case LegendKind::PointBox:
            svg.cross(left + centre, top + centre, hex(kInk));
            break;
        case LegendKind::Boundary:
            svg.out << "<path d=\"M" << left << ' ' << num(top + centre) << "h" << kSwatch << "\" stroke=\""
                    << hex(kBoundary) << "\"/>\n";
            break;
    }
}

}  // namespace

// Writes the document in painting order, since later SVG elements cover earlier ones: background,
// title, map, points and boxes, axes, legend. All positions come from one layout, the same one
// renderFigure computes. Text without a fill of its own takes the ink colour from the svg element.
std::string svgOf(const Figure& figure) {
    const Layout layout = layoutOf(figure);
    SvgWriter svg;
    svg.out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
            << layout.width << "\" height=\"" << layout.height << "\" viewBox=\"0 0 " << layout.width << ' '
            << layout.height << "\" font-family=\"" << kFontFamily << "\" fill=\"" << hex(kInk) << "\">\n"
            << "<rect width=\"" << layout.width << "\" height=\"" << layout.height << "\" fill=\"" << hex(kWhite)
            << "\"/>\n";
    const TitleLine title = titleLineOf(figure, layout);
    svg.text(kTitleLeft, kTitleBaseline, title.size, title.text, "title");
    // The embedded PNG is the map without the points and boxes, which follow as elements of their
    // own. Pixelated rendering keeps the edges of the regions sharp when the picture is enlarged.
    svg.out << "<image class=\"map\" x=\"" << layout.mapLeft << "\" y=\"" << layout.mapTop << "\" width=\""
            << layout.mapSize << "\" height=\"" << layout.mapSize
            << "\" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,"
            << base64(encodePng(figure.map)) << "\"/>\n";
    writePointsAndBoxes(svg, figure, layout);
    writeAxes(svg, figure, layout);
    svg.out << "<g class=\"legend\">\n";
    for (std::size_t n = 0; n < figure.legend.size(); ++n) {
        const int row = layout.legendRows[n];
        writeSwatch(svg, figure.legend[n], !figure.points.empty(), layout.legendLeft, layout.swatchTop(row));
        // All lines of a label go in one call, placed by the baseline of the first; legendLabel
        // steps down by the same kLegendRow that layoutOf counts with.
        svg.legendLabel(layout.legendTextLeft(), layout.legendBaseline(row), layout.legendLines[n]);
    }
    svg.out << "</g>\n</svg>\n";
    return svg.out.str();
}

}  // namespace cli
