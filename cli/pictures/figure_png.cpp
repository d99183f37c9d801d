// A figure drawn into an RGB picture.
#include "figure.h"
#include "font.h"

namespace cli {

namespace {

constexpr Color kSwatchEdge = {160, 160, 160};

// The data points and node boxes drawn over a copy of the map.
Image mapWithOverlays(const Figure& figure) {
    // The copy keeps the overlays out of the figure's own map. Boxes come after the points, so
    // their lines stay visible where the two overlap.
    Image map = figure.map;
    for (const Point& point : figure.points)
        map.marker(map.columnOf(point.x), map.rowOf(point.y), figure.pointRadius, markerOf(point.k),
                   pointColor(point.k), kPointEdge, figure.pointOpacity);
    for (const NodeBox& box : figure.boxes) {
        const Color color = pointColor(box.k);
        // A box whose corners coincide has no extent to outline, so it gets a cross. Otherwise the
        // top row is passed first, because rows count downwards while y counts upwards.
        if (box.isPoint())
            map.cross(map.pixelColumnOf(box.left), map.pixelRowOf(box.bottom), kCrossArm, color);
        else
            map.outline(map.pixelColumnOf(box.left), map.pixelRowOf(box.top), map.pixelColumnOf(box.right),
                        map.pixelRowOf(box.bottom), color);
    }
    return map;
}

void drawAxes(Image& image, const Figure& figure, const Layout& layout) {
    // With a map 400 pixels wide this covers columns 71 to 471 of row 430, starting in the corner
    // it shares with the y axis.
    for (int px = layout.axisColumn(); px < layout.mapLeft + layout.mapSize; ++px)
        image.set(px, layout.axisRow(), kInk);
    for (int py = layout.mapTop; py <= layout.axisRow(); ++py) image.set(layout.axisColumn(), py, kInk);

    for (const Tick& tick : ticksOf(figure.x, layout.mapSize, false)) {
        // Ticks go through the same unit-to-pixel conversion as the box outlines, so a box edge at
        // a tick's value falls on the tick's column.
        const int column = layout.mapLeft + figure.map.pixelColumnOf(tick.unit);
        for (int d = 1; d <= kTickLength; ++d) image.set(column, layout.axisRow() + d, kInk);
        // Adding 0.5 gives the middle of the tick's column; going back half the text's width from
        // there centres the label.
        drawText(image, tick.text, column + 0.5 - textWidth(tick.text, kTickSize) / 2, layout.xTickBaseline(),
                 kTickSize, kInk);
    }
    for (const Tick& tick : ticksOf(figure.y, layout.mapSize, true)) {
        const int row = layout.mapTop + figure.map.pixelRowOf(tick.unit);
        for (int d = 1; d <= kTickLength; ++d) image.set(layout.axisColumn() - d, row, kInk);
        drawText(image, tick.text, layout.yTickRight() - textWidth(tick.text, kTickSize), row + 4, kTickSize, kInk);
    }

    const std::string xName = fittedText(figure.x.name, kLabelSize, layout.xNameWidth());
    drawText(image, xName, layout.mapLeft + (layout.mapSize - textWidth(xName, kLabelSize)) / 2,
             layout.xNameBaseline(), kLabelSize, kInk);
    const std::string yName = fittedText(figure.y.name, kLabelSize, layout.yNameWidth());
    // Text that reads upwards starts at its lower end: on a 400 pixel map a name 100 wide starts
    // at row 280 and ends at 180, centred on the map's middle at 230.
    drawText(image, yName, layout.yNameBaseline(),
             layout.mapTop + (layout.mapSize + textWidth(yName, kLabelSize)) / 2, kLabelSize, kInk,
             TextDirection::Up);
}

// A legend entry's sample; a class shows its point marker when the figure has points.
void drawSwatch(Image& image, const LegendEntry& entry, bool withPoints, int left, int top) {
    const double centre = kSwatch / 2.0;
    switch (entry.kind) {
        case LegendKind::Class:
        case LegendKind::NoAnswer:
            // An entry made without a class keeps kNoAnswer as its k, so the NoAnswer sample gets
            // the colour that showsNoAnswer looks for in the map.
            image.fill(left, top, kSwatch, kSwatch, regionColor(entry.k));
            image.outline(left, top, left + kSwatch - 1, top + kSwatch - 1, kSwatchEdge);
            if (entry.kind == LegendKind::Class && withPoints)
                image.marker(left + centre, top + centre, 4, markerOf(entry.k), pointColor(entry.k), kPointEdge);
            break;
        case LegendKind::Unlabelled:
            image.marker(left + centre, top + centre, 4, Marker::Disc, pointColor(kNoAnswer), kPointEdge);
            break;
        case LegendKind::NodeBox:
            image.outline(left, top, left + kSwatch - 1, top + kSwatch - 1, kInk);
            break;
        case LegendKind::PointBox:
            image.cross(left + kSwatch / 2, top + kSwatch / 2, kCrossArm, kInk);
            break;
        case LegendKind::Boundary:
            for (int px = left; px < left + kSwatch; ++px) image.set(px, top + kSwatch / 2, kBoundary);
            break;
    }
}

}  // namespace

Image renderFigure(const Figure& figure) {
    const Layout layout = layoutOf(figure);
    Image image(layout.width, layout.height, kWhite);
    // The axis lines lie just outside the map's square, so drawing them after this paste covers
    // none of the regions.
    image.paste(mapWithOverlays(figure), layout.mapLeft, layout.mapTop);
    drawAxes(image, figure, layout);
    const TitleLine title = titleLineOf(figure, layout);
    drawText(image, title.text, kTitleLeft, kTitleBaseline, title.size, kInk);
    for (std::size_t n = 0; n < figure.legend.size(); ++n) {
        // The layout holds one element per legend entry in legendRows and legendLines, so n
        // indexes all three. The sample sits beside the first line of a wrapped label: two lines
        // from row 2 have baselines 84 and 104.
        const int row = layout.legendRows[n];
        drawSwatch(image, figure.legend[n], !figure.points.empty(), layout.legendLeft, layout.swatchTop(row));
        for (std::size_t line = 0; line < layout.legendLines[n].size(); ++line)
            drawText(image, layout.legendLines[n][line], layout.legendTextLeft(),
                     layout.legendBaseline(row + static_cast<int>(line)), kLabelSize, kInk);
    }
    return image;
}

}  // namespace cli
