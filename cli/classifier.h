// One network, or several that vote, behind one predict call.
#ifndef ARTMAP_CLI_CLASSIFIER_H
#define ARTMAP_CLI_CLASSIFIER_H

#include <artmap.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

constexpr int kNoAnswer = -1;  // a prediction that names no class

// Library parameter names ("Model", "RhoBar", ...) with their values as text, in the order given.
using Params = std::vector<std::pair<std::string, std::string>>;

// The model names in RunModeType order.
const std::string& modelName(artmap::RunModeType type);

class Classifier {
public:
    // Voters networks of features inputs and classes outputs, each given params through
    // setParam in order (a MsgException for a name or value the library refuses).
    Classifier(int features, int classes, int voters, const Params& params);

    int features() const { return features_; }
    int classes() const { return classes_; }
    int voters() const { return static_cast<int>(networks_.size()); }
    artmap& network(int v) { return *networks_[static_cast<std::size_t>(v)]; }
    const artmap& network(int v) const { return *networks_[static_cast<std::size_t>(v)]; }
    int committedNodes() const;  // summed over the voters

    // Tests a, features in [0, 1], on every network. One network answers with its best
    // class (getMaxOutputIndex), or kNoAnswer when its outputs tie or are all zero. Several
    // answer with the class most of them name; between classes named equally often, with the
    // one whose output summed over the networks is largest; kNoAnswer when those sums tie too
    // or no network answers.
    int predict(const float* a);

    // After predict: each class's output divided by the sum of the network's outputs (1 / classes
    // each when that sum is not positive), averaged over the networks, into outputs[0, classes).
    void meanNormalisedOutputs(double* outputs) const;

private:
    int features_;
    int classes_;
    std::vector<std::unique_ptr<artmap>> networks_;
    std::vector<int> votes_;          // per class, during predict
    std::vector<double> outputSums_;  // per class, during predict
};

}  // namespace cli

#endif
