// Continuing the training of a saved model on new rows (train --init).
#ifndef ARTMAP_CLI_RESUME_H
#define ARTMAP_CLI_RESUME_H

#include <string>
#include <vector>

#include "model_file.h"
#include "options.h"

namespace cli {

// Throws UsageError when an option given contradicts the model read from path: another model
// or parameter value, another number of voters, or --no-scale for a model that scales.
void checkResumeOptions(const Model& model, const std::string& path, const TrainOptions& options);

// Widens the model to the given labels, its own followed by new ones: each network is rebuilt
// with the larger class count and reads its nodes back unchanged.
void addClasses(Model& model, const std::vector<std::string>& labels);

}  // namespace cli

#endif
