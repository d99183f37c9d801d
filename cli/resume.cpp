#include "resume.h"

#include <sstream>
#include <stdexcept>

#include "errors.h"

namespace cli {

namespace {

// The entry of params for a parameter name, in any letter case.
const std::pair<std::string, std::string>& entryOf(const Params& params, const std::string& name) {
    for (const auto& entry : params)
        if (namesMatch(name, entry.first)) return entry;
    throw std::logic_error("no model parameter " + name);
}

}  // namespace

void checkResumeOptions(const Model& model, const std::string& path, const TrainOptions& options) {
    const Params own = modelParams(model.classifier.network(0));
    for (const auto& [name, option] : options.parameters) {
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

void addClasses(Model& model, const std::vector<std::string>& labels) {
    Classifier& old = model.classifier;
    Classifier wider(old.features(), static_cast<int>(labels.size()), old.voters(), modelParams(old.network(0)));
    for (int v = 0; v < old.voters(); ++v) {
        std::stringstream weights;
        old.network(v).fwrite(weights);
        wider.network(v).fread(weights, "");
    }
    model.classifier = std::move(wider);
    model.labels = labels;
}

}  // namespace cli
