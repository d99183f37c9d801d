/*
 * Holds networks of one shape and turns their answers to an input into a single decision. predict
 * fills the member buffers outputs_ and answers_ before the ballot reads them, so calls on one
 * Classifier must not overlap.
 */
#include "classifier.h"

namespace cli {

// The ballot is sized from the parameter voters, since networks_ is still empty at that point and
// voters() would return 0.
Classifier::Classifier(int features, int classes, int voters, const Params& params)
    : features_(features),
      classes_(classes),
      ballot_(artmap_voting::Rule::hard, voters, classes),
      outputs_(static_cast<std::size_t>(voters) * static_cast<std::size_t>(classes)),
      answers_(static_cast<std::size_t>(voters)) {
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

// Replaces the whole ballot, keeping the same number of voters and classes.
void Classifier::setVoting(artmap_voting::Rule rule) { ballot_ = artmap_voting::Ballot(rule, voters(), classes_); }

int Classifier::predict(const float* a) {
    float* outputs = outputs_.data();
    for (std::size_t v = 0; v < networks_.size(); ++v) {
        artmap& network = *networks_[v];
        network.test(a);
        answers_[v] = network.getMaxOutputIndex();
        for (int k = 0; k < classes_; ++k) *outputs++ = network.getOutput(k);
    }
    return ballot_.decide(outputs_.data(), answers_.data());
}

}  // namespace cli
