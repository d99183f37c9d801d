// A trained model's networks: one, or several that vote (see answers.h), with their dimensions,
// their tie-breaking draws and their voting rule.
#ifndef ARTMAP_MODEL_CLASSIFIER_H
#define ARTMAP_MODEL_CLASSIFIER_H

#include <artmap.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "voting.h"

namespace artmap_model {

// Library parameter names ("Model", "RhoBar", ...) with their values as text, in the order given.
using Params = std::vector<std::pair<std::string, std::string>>;

// The node slots of a network built without a number of its own (the library's default).
constexpr int kDefaultNodeSlots = 20000;

// network with `slots` node slots (more than its committed nodes): its nodes, read back from
// its weight file, which keeps every value exactly, and its parameters. A network's slots are
// fixed when it is built, so a network of other slots is a new one.
artmap withNodeSlots(const artmap& network, int slots);

class Classifier {
public:
    // Voters networks of features inputs and classes outputs and nodeSlots node slots, each
    // given params through setParam in order (a MsgException for a name or value the library
    // refuses). They vote by the hard rule until setVoting says otherwise.
    Classifier(int features, int classes, int voters, const Params& params, int nodeSlots = kDefaultNodeSlots);

    int features() const { return features_; }
    int classes() const { return classes_; }
    int voters() const { return static_cast<int>(networks_.size()); }
    artmap& network(int v) { return *networks_[static_cast<std::size_t>(v)]; }
    const artmap& network(int v) const { return *networks_[static_cast<std::size_t>(v)]; }
    int committedNodes() const;  // summed over the voters
    // The tie-breaking draws network v's training has made so far, which further training
    // continues from (artmap::trainBatch); 0 for an untrained network.
    unsigned long long draws(int v) const { return draws_[static_cast<std::size_t>(v)]; }
    void setDraws(int v, unsigned long long draws) { draws_[static_cast<std::size_t>(v)] = draws; }

    void setVoting(Rule rule) { voting_ = rule; }
    Rule voting() const { return voting_; }  // how several networks decide a row

private:
    int features_;
    int classes_;
    std::vector<std::unique_ptr<artmap>> networks_;
    std::vector<unsigned long long> draws_;  // per network
    Rule voting_ = Rule::hard;
};

}  // namespace artmap_model

#endif
