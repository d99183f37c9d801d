// Continuing the training of a saved model on new rows (train --init).
#ifndef ARTMAP_CLI_RESUME_H
#define ARTMAP_CLI_RESUME_H

#include <model/model_file.h>

#include <string>

#include "layers.h"
#include "options.h"

namespace cli {

// Throws UsageError when an option given contradicts the model read from path: another model
// or parameter value, another number of voters, or --no-scale for a model that scales.
void checkResumeOptions(const artmap_model::Model& model, const std::string& path, const TrainOptions& options);

}  // namespace cli

#endif
