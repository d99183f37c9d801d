// The weight file and map weight file as text. The weight file: the node count on the first line,
// then per node its bottom-up row, its top-down row, its class and its instance
// count, each value followed by one blank except the last, which ends the line.
// Floats are written in their shortest exact form.
#ifndef ARTMAP_REFERENCE_WEIGHT_FILE_H
#define ARTMAP_REFERENCE_WEIGHT_FILE_H

#include "artmap_reference.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace reference {

// The shortest text that reads back as exactly v: the fewest digits, in fixed or
// scientific notation, whichever is shorter.
inline std::string shortestText(float v) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, v);
    return std::string(text, written.ptr);
}

inline std::string weightFileText(const NodeSet& nodes, int twoM) {
    std::string text = std::to_string(nodes.count) + "\n";
    for (int j = 0; j < nodes.count; ++j) {
        for (int i = 0; i < twoM; ++i) text += shortestText(nodes.bottomUp[i + std::size_t(j) * twoM]) + " ";
        for (int i = 0; i < twoM; ++i) text += shortestText(nodes.topDown[i + std::size_t(j) * twoM]) + " ";
        text += std::to_string(nodes.classes[j]) + " " + shortestText(nodes.counts[j]) + "\n";
    }
    return text;
}

inline std::string weightFileText(const Network& net) {
    if (net.mapLoaded()) throw std::logic_error("a network with map weights has no weight file");
    return weightFileText(net.nodes(), 2 * net.getM());
}

// C x L map weights, node by node, class by class within a node, one node a line.
inline std::string mapWeightText(const std::vector<float>& weights, int L) {
    std::string text;
    for (std::size_t w = 0; w < weights.size(); ++w)
        text += shortestText(weights[w]) + (int(w % L) == L - 1 ? "\n" : " ");
    return text;
}

}  // namespace reference

#endif  // ARTMAP_REFERENCE_WEIGHT_FILE_H
