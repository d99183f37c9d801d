// One network, or several that vote (see answers.h), with their dimensions.
#ifndef ARTMAP_CLI_CLASSIFIER_H
#define ARTMAP_CLI_CLASSIFIER_H

#include <artmap.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

constexpr int kNoAnswer = -1;  // a decision that names no class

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

private:
    int features_;
    int classes_;
    std::vector<std::unique_ptr<artmap>> networks_;
};

}  // namespace cli

#endif
