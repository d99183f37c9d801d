/*
 * Builds networks with their parameters set, and copies one into a different number of slots. The
 * copy takes over the dimensions, then the parameters, then the committed nodes as weight text
 * held in memory.
 */
#include "classifier.h"

#include <algorithm>
#include <sstream>

#include "parameters.h"

namespace artmap_model {

artmap withNodeSlots(const artmap& network, int slots) {
    artmap rebuilt(network.getM(), network.getL(), slots);
    for (const auto& [name, value] : modelParams(network)) rebuilt.setParam(name, value);
    if (network.getC() > 0) {
        std::stringstream weights;
        network.fwrite(weights);
        rebuilt.fread(weights, "");
    }
    return rebuilt;
}

// A negative voter count is raised to 0 for draws_, as its cast to size_t would be huge.
Classifier::Classifier(int features, int classes, int voters, const Params& params, int nodeSlots)
    : features_(features), classes_(classes), draws_(static_cast<std::size_t>(std::max(voters, 0)), 0) {
    for (int v = 0; v < voters; ++v) {
        networks_.push_back(std::make_unique<artmap>(features, classes, nodeSlots));
        for (const auto& [name, value] : params) networks_.back()->setParam(name, value);
    }
}

int Classifier::committedNodes() const {
    int nodes = 0;
    for (const auto& network : networks_) nodes += network->getC();
    return nodes;
}

}  // namespace artmap_model
