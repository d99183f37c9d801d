/*
 * Compares the training options that were given with a loaded model and throws UsageError at the
 * first contradiction, checking parameters, then voters, then scaling. Parameter values are taken
 * from network 0 of the model and compared as normalised text. Options that were not given are
 * passed over, so the defaults in TrainOptions cannot clash with a model.
 */
#include "resume.h"

#include <model/errors.h>
#include <model/parameters.h>

#include <stdexcept>

#include "layers.h"

namespace cli {

namespace {

// The entry of params for a parameter name, in any letter case.
const std::pair<std::string, std::string>& entryOf(const artmap_model::Params& params, const std::string& name) {
    for (const auto& entry : params)
        if (namesMatch(name, entry.first)) return entry;
    // A logic_error and not a UsageError, because the names come from the program's own option
    // table and not from what the user typed.
    throw std::logic_error("no model parameter " + name);
}

}  // namespace

void checkResumeOptions(const artmap_model::Model& model, const std::string& path, const TrainOptions& options) {
    // Kept in a local because entryOf returns a reference into it, which key and kept go on using.
    const artmap_model::Params own = artmap_model::modelParams(model.classifier.network(0));
    for (const auto& [name, option] : options.parameters) {
        if (option->count() == 0) continue;
        // The value as the model would hold it, so that 0.50 and 0.5 agree.
        const std::string text = option->as<std::string>();
        const auto& [key, kept] = entryOf(own, name);
        if (artmap_model::normalisedValue(name, text) != kept)
            throw artmap_model::UsageError(option->get_name() + " " + text + " contradicts " + path +
                                           ", which has " + key + " " + kept +
                                           "; a resumed model keeps its own parameters");
    }
    const int voters = model.classifier.voters();
    // The count test matters: voters defaults to 1, which would otherwise contradict a model of 3
    // networks.
    if (options.votersOption->count() > 0 && options.voters != voters)
        throw artmap_model::UsageError("--voters " + std::to_string(options.voters) + " contradicts " + path +
                                       ", which holds " + std::to_string(voters) +
                                       (voters == 1 ? " network" : " networks"));
    if (options.noScale && model.scaler.enabled())
        throw artmap_model::UsageError("--no-scale contradicts " + path +
                                       ", which scales its features with the ranges of its training data");
    // Likewise, the default minmax is not held against a model with another scaling.
    if (options.scaleOption->count() > 0 && options.scaling() != model.scaler.kind())
        throw artmap_model::UsageError("--scale " + options.scale + " contradicts " + path + ", which has scaling " +
                                       artmap_model::scalingName(model.scaler.kind()) +
                                       "; a resumed model keeps its own scaling");
}

}  // namespace cli
