#include "classifier.h"

#include <algorithm>

namespace artmap_model {

Classifier::Classifier(int features, int classes, int voters, const Params& params)
    : features_(features), classes_(classes), draws_(static_cast<std::size_t>(std::max(voters, 0)), 0) {
    for (int v = 0; v < voters; ++v) {
        networks_.push_back(std::make_unique<artmap>(features, classes));
        for (const auto& [name, value] : params) networks_.back()->setParam(name, value);
    }
}

int Classifier::committedNodes() const {
    int nodes = 0;
    for (const auto& network : networks_) nodes += network->getC();
    return nodes;
}

}  // namespace artmap_model
