// Warnings, on standard error, about training data that the tool can use but whose model is
// likely not what the user meant, and the note on the columns a model's data holds beside its own.
#ifndef ARTMAP_CLI_DATA_WARNINGS_H
#define ARTMAP_CLI_DATA_WARNINGS_H

#include <model/scaling.h>
#include <readers/dataset.h>

#include <ostream>
#include <string>
#include <vector>

#include "layers.h"

namespace cli {

// What reading the table decided that the user should hear of (Table::notes), one line each.
void warnOfReading(std::ostream& err, const Table& table);

// For continued training: the cells of the table outside the ranges of the model's scaling
// (modelPath's), which are clipped into them; one line with their count, or nothing.
void warnClipped(std::ostream& err, const Table& table, const Scaler& scaler, const std::string& modelPath);

// Features that hold one value in every row of the table: they tell the classes nothing, and
// min-max scaling has no range to place other data's values in.
void warnConstantFeatures(std::ostream& err, const Table& table);

// A single class among the rows, whose model can give only one answer; with folds > 0, the
// classes with fewer rows than folds, which some folds then never test.
void warnClassCounts(std::ostream& err, const Table& table, const std::vector<int>& classes,
                     const std::vector<std::string>& labels, int folds);

// One line naming the columns of a model's data that the model ignores, those that hold
// neither its features nor the label; nothing when there are none.
void noteIgnoredColumns(std::ostream& err, const Table& table, const std::string& model);

}  // namespace cli

#endif
