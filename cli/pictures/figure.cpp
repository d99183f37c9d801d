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

namespace {

// The nice steps from about a fifth of the span upwards: 1, 2, 2.5 and 5 times ten to some power.
struct Step {
    double mantissa;
    int exponent;
    double value() const { return mantissa * std::pow(10.0, exponent); }
    int decimals() const { return (mantissa == 2.5 ? 1 : 0) - exponent; }  // below the unit; may be negative
    Step next() const {
        if (mantissa == 1) return {2, exponent};
        if (mantissa == 2) return {2.5, exponent};
        if (mantissa == 2.5) return {5, exponent};
        return {1, exponent + 1};
    }
};

Step firstStep(double span) {
    const double rough = span / 5;
    int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double scaled = rough / std::pow(10.0, exponent);
    if (scaled >= 7.5) return {1, exponent + 1};
    if (scaled >= 3.5) return {5, exponent};
    if (scaled >= 2.25) return {2.5, exponent};
    if (scaled >= 1.5) return {2, exponent};
    return {1, exponent};
}

// Text without the zeros that end its decimals, nor a point left bare.
std::string trimmed(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// The tick values of step over the axis, as text: fixed with the decimals the step needs, or in
// engineering form ("1.5e9", a power of ten that is a multiple of three) when its widest label is
// narrower.
std::vector<Tick> ticksAt(const Axis& axis, const Step& step) {
    const double span = axis.high - axis.low;
    const double size = step.value();
    const double slack = 1e-9 * size;
    std::vector<double> values;
    for (double n = std::ceil((axis.low - slack) / size); n * size <= axis.high + slack; ++n) values.push_back(n * size);
    double largest = 0;
    for (const double value : values) largest = std::max(largest, std::abs(value));
    const int power = largest > 0 ? 3 * static_cast<int>(std::floor(std::log10(largest) / 3)) : 0;
    std::vector<Tick> fixed;
    std::vector<Tick> engineering;
    double fixedWidth = 0;
    double engineeringWidth = 0;
    for (const double value : values) {
        const double unit = std::clamp((value - axis.low) / span, 0.0, 1.0);
        fixed.push_back({unit, fixedText(value, std::max(0, step.decimals()))});
        const std::string mantissa = trimmed(fixedText(value / std::pow(10.0, power), std::max(0, step.decimals() + power)));
        engineering.push_back({unit, mantissa == "0" ? mantissa : mantissa + "e" + std::to_string(power)});
        fixedWidth = std::max(fixedWidth, textWidth(fixed.back().text, kTickSize));
        engineeringWidth = std::max(engineeringWidth, textWidth(engineering.back().text, kTickSize));
    }
    return power != 0 && engineeringWidth < fixedWidth ? engineering : fixed;
}

// Whether the labels keep kTickGap pixels apart on an axis of length pixels.
bool labelsFit(const std::vector<Tick>& ticks, double length, bool stacked) {
    for (std::size_t n = 1; n < ticks.size(); ++n) {
        const double apart = (ticks[n].unit - ticks[n - 1].unit) * length;
        const double needed = stacked ? kTickSize : (textWidth(ticks[n].text, kTickSize) +
                                                     textWidth(ticks[n - 1].text, kTickSize)) / 2;
        if (apart < needed + kTickGap) return false;
    }
    return true;
}

}  // namespace

std::vector<Tick> ticksOf(const Axis& axis, double length, bool stacked) {
    const double span = axis.high - axis.low;
    if (!(span > 0) || !std::isfinite(span)) return {};
    // Wider steps until the labels fit; a step beyond the span leaves at most one tick.
    for (Step step = firstStep(span);; step = step.next()) {
        std::vector<Tick> ticks = ticksAt(axis, step);
        if (ticks.size() <= 1 || labelsFit(ticks, length, stacked)) return ticks;
    }
}

std::string bandsText() {
    return "the title, axes and legend add " + std::to_string(kLeftBand + kLegendBand) + " x " +
           std::to_string(kTitleBand + kBottomBand) + " pixels (more width for long class labels, more height when " +
           "the legend is taller than the map)";
}

Layout layoutOf(const Figure& figure) {
    const int size = figure.map.width();
    double widest = 0;
    for (const LegendEntry& entry : figure.legend) widest = std::max(widest, textWidth(entry.label, kLabelSize));
    const int band = std::clamp(kLegendBand - legendTextRoom(kLegendBand) + static_cast<int>(std::ceil(widest)),
                                kLegendBand, kWidestLegendBand);
    Layout layout{};
    int lines = 0;
    for (const LegendEntry& entry : figure.legend) {
        std::vector<std::string> wrapped = wrappedText(entry.label, kLabelSize, legendTextRoom(band));
        if (wrapped.empty()) wrapped.emplace_back();
        layout.legendRows.push_back(lines);
        lines += static_cast<int>(wrapped.size());
        layout.legendLines.push_back(std::move(wrapped));
    }
    layout.mapLeft = kLeftBand;
    layout.mapTop = kTitleBand;
    layout.mapSize = size;
    layout.legendLeft = kLeftBand + size + 16;
    layout.width = kLeftBand + size + band;
    layout.height = kTitleBand + std::max(size, lines * kLegendRow) + kBottomBand;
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
