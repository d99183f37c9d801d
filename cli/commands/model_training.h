// Building a model for a table's rows and training it on them.
#ifndef ARTMAP_CLI_MODEL_TRAINING_H
#define ARTMAP_CLI_MODEL_TRAINING_H

#include <model/model_file.h>
#include <model/training.h>
#include <readers/dataset.h>

#include <exception>
#include <string>
#include <vector>

#include "layers.h"

namespace cli {

// An untrained model for the table: its labels as classes in class order (sortedLabels;
// classes gets each row's), the scaling fitted to all its rows, and voters networks given params.
Model newModel(const Table& table, std::vector<int>& classes, const Params& params, int voters, Scaling scaling);

// The tool's words for training that stopped at its node cap, for data read from dataPath.
std::string nodeCapMessage(const NodeSlotsExhausted& stop, const std::string& dataPath);
// Rethrows a training failure, a stop at the node cap as a DataError in those words.
[[noreturn]] void rethrowInToolWords(const std::exception_ptr& failure, const std::string& dataPath);

// Trains the model's networks on every row of the table, scaled as the model scales (values
// outside its ranges clipped), up to threads at once, with a progress bar unless quiet.
// Returns the seconds it took. Training that reaches the node cap is a DataError (nodeCapMessage).
double trainModel(Model& model, const Table& table, const std::vector<int>& classes, const TrainPlan& plan,
                  int threads, bool quiet);

}  // namespace cli

#endif
