#include "figure.h"

#include <model/numbers.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "font.h"
#include "layers.h"

namespace cli {

namespace {

// The value with a fixed number of decimals; adding 0 turns -0 into 0.
std::string fixedText(double value, int decimals) {
    char text[400];  // the widest double in fixed notation, with room for the decimals
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : formatDouble(value);
}

bool showsNoAnswer(const Image& map) {
    for (int py = 0; py < map.height(); ++py)
        for (int px = 0; px < map.width(); ++px)
            if (map.at(px, py) == regionColor(kNoAnswer)) return true;
    return false;
}

// The first M thresholds are 1 minus the box's lower corner, the complement half its upper one.
NodeBox boxOf(artmap& network, int j) {
    const int features = network.getM();
    auto lower = [&](int i) { return 1.0 - double(network.tauIj(i, j)); };
    auto upper = [&](int i) { return double(network.tauIj(i + features, j)); };
    NodeBox box{std::min(lower(0), upper(0)), std::min(lower(1), upper(1)), std::max(lower(0), upper(0)),
                std::max(lower(1), upper(1)), network.getNodeClass(j), ""};
    return box;
}

// Six significant digits: the thresholds are floats, whose last digits are noise in data units.
std::string valueText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string rangeText(const Axis& axis, double from, double to) {
    const std::string low = valueText(axis.valueAt(from));
    return from == to ? low : low + " to " + valueText(axis.valueAt(to));
}

}  // namespace

std::vector<Tick> ticksOf(const Axis& axis) {
    const double span = axis.high - axis.low;
    if (!(span > 0) || !std::isfinite(span)) return {};
    const double rough = span / 5;
    int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double scaled = rough / std::pow(10.0, exponent);
    double mantissa = 1;
    if (scaled >= 7.5)
        ++exponent;
    else if (scaled >= 3.5)
        mantissa = 5;
    else if (scaled >= 2.25)
        mantissa = 2.5;
    else if (scaled >= 1.5)
        mantissa = 2;
    const double step = mantissa * std::pow(10.0, exponent);
    const int decimals = std::max(0, (mantissa == 2.5 ? 1 : 0) - exponent);

    std::vector<Tick> ticks;
    const double slack = 1e-9 * step;
    for (double n = std::ceil((axis.low - slack) / step); n * step <= axis.high + slack; ++n) {
        const double value = n * step;
        ticks.push_back({std::clamp((value - axis.low) / span, 0.0, 1.0), fixedText(value, decimals)});
    }
    return ticks;
}

std::string bandsText() {
    return "the title, axes and legend add " + std::to_string(kLeftBand + kLegendBand) + " x " +
           std::to_string(kTitleBand + kBottomBand) + " pixels (more height when the legend is taller than the map)";
}

Layout layoutOf(const Figure& figure) {
    const int size = figure.map.width();
    const int legendHeight = static_cast<int>(figure.legend.size()) * kLegendRow;
    Layout layout{};
    layout.mapLeft = kLeftBand;
    layout.mapTop = kTitleBand;
    layout.mapSize = size;
    layout.legendLeft = kLeftBand + size + 16;
    layout.width = kLeftBand + size + kLegendBand;
    layout.height = kTitleBand + std::max(size, legendHeight) + kBottomBand;
    return layout;
}

TitleLine titleLineOf(const Figure& figure, const Layout& layout) {
    const double room = layout.titleWidth();
    const double natural = textWidth(figure.title, kTitleSize);
    if (natural <= room) return {figure.title, kTitleSize};
    // Text width is proportional to the size; half-pixel sizes keep the drawn size a round one.
    const double size = std::max(kSmallestTitleSize, std::floor(kTitleSize * room / natural * 2) / 2);
    return {fittedText(figure.title, size, room), size};
}

void addClassLegend(Figure& figure, const std::vector<std::string>& labels) {
    for (std::size_t k = 0; k < labels.size(); ++k)
        figure.legend.push_back({LegendKind::Class, labels[k], static_cast<int>(k)});
    if (showsNoAnswer(figure.map)) figure.legend.push_back({LegendKind::NoAnswer, "no answer"});
}

void addBoxLegend(Figure& figure) {
    figure.legend.push_back({LegendKind::NodeBox, "node box"});
    if (std::any_of(figure.boxes.begin(), figure.boxes.end(), [](const NodeBox& box) { return box.isPoint(); }))
        figure.legend.push_back({LegendKind::PointBox, "point box"});
}

std::vector<NodeBox> nodeBoxes(Classifier& classifier, const std::vector<std::string>& labels, const Axis& x,
                               const Axis& y) {
    std::vector<NodeBox> boxes;
    for (int v = 0; v < classifier.voters(); ++v) {
        artmap& network = classifier.network(v);
        for (int j = 0; j < network.getC(); ++j) {
            NodeBox box = boxOf(network, j);
            const std::string owner = classifier.voters() > 1 ? "network " + std::to_string(v + 1) + ", " : "";
            const std::string kind = box.k == kNoAnswer ? "" : " (" + labels[static_cast<std::size_t>(box.k)] + ")";
            box.note = owner + "node " + std::to_string(j + 1) + kind + ": " + x.name + " " +
                       rangeText(x, box.left, box.right) + ", " + y.name + " " + rangeText(y, box.bottom, box.top);
            boxes.push_back(std::move(box));
        }
    }
    return boxes;
}

}  // namespace cli
