// One network, or several that vote, behind one predict call.
#ifndef ARTMAP_CLI_CLASSIFIER_H
#define ARTMAP_CLI_CLASSIFIER_H

#include <artmap.h>
#include <voting.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

constexpr int kNoAnswer = artmap_voting::kNoAnswer;  // a prediction that names no class

// Library parameter names ("Model", "RhoBar", ...) with their values as text, in the order given.
using Params = std::vector<std::pair<std::string, std::string>>;

class Classifier {
public:
    // Voters networks of features inputs and classes outputs, each given params through
    // setParam in order (a MsgException for a name or value the library refuses). They vote
    // by the hard rule until setVoting says otherwise.
    Classifier(int features, int classes, int voters, const Params& params);

    int features() const { return features_; }
    int classes() const { return classes_; }
    int voters() const { return static_cast<int>(networks_.size()); }
    artmap& network(int v) { return *networks_[static_cast<std::size_t>(v)]; }
    const artmap& network(int v) const { return *networks_[static_cast<std::size_t>(v)]; }
    int committedNodes() const;  // summed over the voters

    void setVoting(artmap_voting::Rule rule);

    // Tests a, features in [0, 1], on every network. One network answers with its best
    // class (getMaxOutputIndex), or kNoAnswer when its outputs tie or are all zero; several
    // decide by the voting rule (artmap_voting::Ballot).
    int predict(const float* a);

private:
    int features_;
    int classes_;
    std::vector<std::unique_ptr<artmap>> networks_;
    artmap_voting::Ballot ballot_;
    std::vector<float> outputs_;  // voter v's output for class k at v * classes + k, during predict
    std::vector<int> answers_;    // each voter's getMaxOutputIndex, during predict
};

}  // namespace cli

#endif
