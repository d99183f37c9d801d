#include "classifier.h"

#include <algorithm>
#include <cmath>

namespace cli {

const std::string& modelName(artmap::RunModeType type) {
    static const std::string names[] = {"fuzzy", "default", "ic", "distrib"};
    static const std::string unknown = "unknown";
    const int index = static_cast<int>(type);
    return index >= 0 && index < 4 ? names[index] : unknown;
}

Classifier::Classifier(int features, int classes, int voters, const Params& params)
    : features_(features),
      classes_(classes),
      votes_(static_cast<std::size_t>(classes), 0),
      outputSums_(static_cast<std::size_t>(classes), 0.0) {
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

int Classifier::predict(const float* a) {
    if (networks_.size() == 1) {
        networks_[0]->test(a);
        const int best = networks_[0]->getMaxOutputIndex();
        return best >= 0 ? best : kNoAnswer;
    }
    std::fill(votes_.begin(), votes_.end(), 0);
    std::fill(outputSums_.begin(), outputSums_.end(), 0.0);
    for (const auto& network : networks_) {
        network->test(a);
        const int best = network->getMaxOutputIndex();
        if (best >= 0) ++votes_[static_cast<std::size_t>(best)];
        for (int k = 0; k < classes_; ++k) outputSums_[static_cast<std::size_t>(k)] += network->getOutput(k);
    }
    const int most = *std::max_element(votes_.begin(), votes_.end());
    if (most == 0) return kNoAnswer;
    // Among the classes with the most votes, the one with the largest summed output. Sums
    // within kTieTolerance of each other tie, as the library's own outputs do.
    constexpr double kTieTolerance = 1e-7;
    auto chosen = static_cast<std::size_t>(std::find(votes_.begin(), votes_.end(), most) - votes_.begin());
    bool tied = false;
    for (std::size_t k = chosen + 1; k < votes_.size(); ++k) {
        if (votes_[k] != most) continue;
        if (outputSums_[k] > outputSums_[chosen] + kTieTolerance) {
            chosen = k;
            tied = false;
        } else if (outputSums_[k] > outputSums_[chosen] - kTieTolerance) {
            tied = true;
        }
    }
    return tied ? kNoAnswer : static_cast<int>(chosen);
}

void Classifier::meanNormalisedOutputs(double* outputs) const {
    std::fill(outputs, outputs + classes_, 0.0);
    for (const auto& network : networks_) {
        double sum = 0;
        for (int k = 0; k < classes_; ++k) sum += network->getOutput(k);
        const bool answered = std::isfinite(sum) && sum > 0;
        for (int k = 0; k < classes_; ++k) outputs[k] += answered ? network->getOutput(k) / sum : 1.0 / classes_;
    }
    for (int k = 0; k < classes_; ++k) outputs[k] /= double(networks_.size());
}

}  // namespace cli
