// Continuing the training of a saved model on new rows (train --init).
#ifndef ARTMAP_CLI_RESUME_H
#define ARTMAP_CLI_RESUME_H

#include <string>
#include <vector>

#include "dataset.h"
#include "model_file.h"
#include "options.h"

namespace cli {

// Throws UsageError when an option given contradicts the model read from path: another model
// or parameter value, another number of voters, or --no-scale for a model that scales.
void checkResumeOptions(const Model& model, const std::string& path, const TrainOptions& options);

// The model's labels with the table's new ones added: all in class order (sortLabels) when the
// model's own are in that order, so that the classes are those one training on every row would
// give; otherwise (a model whose classes keep the order of first appearance) the new ones, in
// class order, after its own.
std::vector<std::string> widenedLabels(const std::vector<std::string>& own, const Table& table);

// Widens the model to labels, a superset of its own: each network is rebuilt with the larger
// class count and reads its nodes back with their weights unchanged, each node's class
// renumbered to its label's place in labels; each keeps its draws.
void addClasses(Model& model, const std::vector<std::string>& labels);

}  // namespace cli

#endif
