/*
 * Checks that a saved model can go on training under the options given, and widens it when new
 * rows bring new classes. Options are compared with the model's own settings in the form the
 * network itself reports them. Widening goes through text: each network writes its weights to a
 * string, the class numbers in it are replaced, and a network with more classes reads the result.
 */
#include "resume.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "errors.h"

namespace cli {

namespace {

// The entry of params for a parameter name, in any letter case.
const std::pair<std::string, std::string>& entryOf(const Params& params, const std::string& name) {
    // The reference returned points into params, so params must outlive its use.
    for (const auto& entry : params)
        if (namesMatch(name, entry.first)) return entry;
    throw std::logic_error("no model parameter " + name);
}

// A weight file (the node count, then one line per node: 4M thresholds, its class and its
// count) with each node's class k replaced by places[k].
std::string withClassesRenumbered(const std::string& weights, int features, const std::vector<int>& places) {
    std::istringstream in(weights);
    std::string text;
    std::getline(in, text);
    text += '\n';
    // The 4M thresholds take tokens 0 to 4M - 1, which puts the class at token 4M: with 2
    // features, token 8. The other tokens are copied as text, so no weight is parsed and rounded
    // again.
    const auto classAt = static_cast<std::size_t>(4 * features);
    for (std::string line; std::getline(in, line);) {
        std::istringstream tokens(line);
        std::string token;
        for (std::size_t t = 0; tokens >> token; ++t)
            text += (t ? " " : "") + (t == classAt ? std::to_string(places.at(std::stoul(token))) : token);
        text += '\n';
    }
    return text;
}

}  // namespace

void checkResumeOptions(const Model& model, const std::string& path, const TrainOptions& options) {
    const Params own = modelParams(model.classifier.network(0));
    for (const auto& [name, option] : options.parameters) {
        // An option left at its default contradicts nothing; only those given on the command line
        // are compared.
        if (option->count() == 0) continue;
        // The value as the model would hold it, so that 0.50 and 0.5 agree.
        artmap probe(0, 0);
        const std::string text = option->as<std::string>();
        probe.setParam(name, text);
        const auto& [key, kept] = entryOf(own, name);
        if (entryOf(modelParams(probe), name).second != kept)
            throw UsageError(option->get_name() + " " + text + " contradicts " + path + ", which has " + key + " " +
                             kept + "; a resumed model keeps its own parameters");
    }
    const int voters = model.classifier.voters();
    if (options.votersOption->count() > 0 && options.voters != voters)
        throw UsageError("--voters " + std::to_string(options.voters) + " contradicts " + path + ", which holds " +
                         std::to_string(voters) + (voters == 1 ? " network" : " networks"));
    if (options.noScale && model.scaler.enabled())
        throw UsageError("--no-scale contradicts " + path +
                         ", which scales its features with the ranges of its training data");
}

std::vector<std::string> widenedLabels(const std::vector<std::string>& own, const Table& table) {
    std::vector<std::string> added;
    for (const std::string& label : sortedLabels(table))
        if (std::find(own.begin(), own.end(), label) == own.end()) added.push_back(label);
    std::vector<std::string> labels = own;
    labels.insert(labels.end(), added.begin(), added.end());
    // With own labels a, c and a new b the result is a, b, c, so c moves from class 1 to class 2
    // and its nodes need renumbering. Own labels c, a are not in order and give c, a, b, where the
    // old classes keep their numbers.
    return sortLabels(own) == own ? sortLabels(std::move(labels)) : labels;
}

void addClasses(Model& model, const std::vector<std::string>& labels) {
    std::vector<int> places;  // the new class of each old one
    // A label missing from labels would get the place labels.size(), which is no class; hence the
    // need for a superset.
    for (const std::string& label : model.labels)
        places.push_back(static_cast<int>(std::find(labels.begin(), labels.end(), label) - labels.begin()));
    Classifier& old = model.classifier;
    // Every network of the new classifier gets the parameters of network 0.
    Classifier wider(old.features(), static_cast<int>(labels.size()), old.voters(), modelParams(old.network(0)));
    for (int v = 0; v < old.voters(); ++v) {
        std::stringstream weights;
        old.network(v).fwrite(weights);
        std::istringstream renumbered(withClassesRenumbered(weights.str(), old.features(), places));
        wider.network(v).fread(renumbered, "");
        wider.setDraws(v, old.draws(v));
    }
    // The model changes only after all networks have been read back, so an exception before this
    // point leaves it as it was.
    model.classifier = std::move(wider);
    model.labels = labels;
}

}  // namespace cli
