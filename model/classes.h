// A model's classes: the order of their labels, and new labels added to a trained model.
#ifndef ARTMAP_MODEL_CLASSES_H
#define ARTMAP_MODEL_CLASSES_H

#include <string>
#include <vector>

#include "model_file.h"

namespace artmap_model {

// Distinct labels in class order: ascending as numbers when every label is a number ("2"
// before "10"), otherwise ascending by their bytes.
std::vector<std::string> sortLabels(std::vector<std::string> names);

// The model's labels with the distinct labels seen added: all in class order (sortLabels) when
// the model's own are in that order, so that the classes are those one training on every row
// would give; otherwise (a model whose classes keep the order of first appearance) the new
// ones, in class order, after its own.
std::vector<std::string> widenedLabels(const std::vector<std::string>& own, const std::vector<std::string>& seen);

// Widens the model to labels, a superset of its own: each network is rebuilt with the larger
// class count and reads its nodes back with their weights unchanged, each node's class
// renumbered to its label's place in labels; each keeps its draws.
void addClasses(Model& model, const std::vector<std::string>& labels);

}  // namespace artmap_model

#endif
