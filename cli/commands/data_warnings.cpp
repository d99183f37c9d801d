/*
 * Puts findings about a table into plain lines on the caller's stream. The functions are
 * independent of each other and can be called in any order; a finding neither changes the data nor
 * stops the command. Apart from the reading notes, which get a line each, a function gathers all
 * it finds first and then writes at most one line.
 */
#include "data_warnings.h"

#include <model/columns.h>
#include <model/errors.h>
#include <model/numbers.h>

#include "layers.h"

namespace cli {

namespace {

// Writes only the start of the line and returns the stream; the caller adds the rest and the line
// end.
std::ostream& warning(std::ostream& err, const Table& table) {
    return err << "artmap: warning: " << table.path << ": ";
}

std::string rowsOf(long count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); }

}  // namespace

void warnOfReading(std::ostream& err, const Table& table) {
    for (const std::string& note : table.notes) err << "artmap: " << printable(note) << '\n';
}

// The table must hold unscaled values and have the scaler's features in the same order, since cell
// i is compared with the scaler's range i.
void warnClipped(std::ostream& err, const Table& table, const Scaler& scaler, const std::string& modelPath) {
    if (!scaler.enabled()) return;
    long clipped = 0;
    // Cells are counted but features are only marked: 40 cells outside in one column count as 40,
    // and the column is named once.
    std::vector<bool> beyond(static_cast<std::size_t>(table.features), false);  // features with a clipped cell
    for (std::size_t r = 0; r < table.rows(); ++r)
        for (int i = 0; i < table.features; ++i) {
            const auto f = static_cast<std::size_t>(i);
            // Both ends belong to the range: with 2 to 5, a 5 passes and a 5.1 is counted.
            if (table.row(r)[i] >= scaler.min()[f] && table.row(r)[i] <= scaler.max()[f]) continue;
            ++clipped;
            beyond[f] = true;
        }
    if (clipped == 0) return;
    std::vector<std::string> features;
    for (int i = 0; i < table.features; ++i)
        if (beyond[static_cast<std::size_t>(i)]) features.push_back(table.columns.describe(static_cast<std::size_t>(i)));
    warning(err, table) << clipped << (clipped == 1 ? " cell lies" : " cells lie") << " outside the ranges of "
                        << printable(modelPath) << "'s training data and " << (clipped == 1 ? "is" : "are")
                        << " clipped to them (" << listed(features)
                        << "); to scale by the new ranges, train a new model on all the rows\n";
}

// Each row is compared with row 0 up to the first difference. The table needs at least one row,
// whose value the message shows; with exactly one row every feature counts as constant.
void warnConstantFeatures(std::ostream& err, const Table& table) {
    std::vector<std::string> constant;
    for (int i = 0; i < table.features; ++i) {
        bool same = true;
        for (std::size_t r = 1; r < table.rows() && same; ++r) same = table.row(r)[i] == table.row(0)[i];
        if (same)
            constant.push_back(table.columns.describe(static_cast<std::size_t>(i)) + " (" +
                               formatDouble(table.row(0)[i]) + ")");
    }
    if (constant.empty()) return;
    const bool one = constant.size() == 1;
    warning(err, table) << (one ? "a feature is" : std::to_string(constant.size()) + " features are")
                        << " constant in the training rows: " << listed(constant) << "; "
                        << (one ? "it tells" : "they tell") << " the classes nothing, and other data's values of "
                        << (one ? "it" : "them") << " have no range to be scaled into\n";
}

// Class numbers index labels and counts, so each must lie from 0 to labels.size() - 1.
void warnClassCounts(std::ostream& err, const Table& table, const std::vector<int>& classes,
                     const std::vector<std::string>& labels, int folds) {
    // This case is reported whatever folds is, and takes the place of the line about folds.
    if (labels.size() == 1) {
        warning(err, table) << "every row has the label " << labels[0] << ", so the model can only answer " << labels[0]
                            << '\n';
        return;
    }
    std::vector<long> counts(labels.size(), 0);
    for (const int k : classes) ++counts[static_cast<std::size_t>(k)];
    std::vector<std::string> few;
    // With folds at 0 no count is below it, so nothing is written. With 5 folds a class of 3 rows
    // is listed, since at least two folds must go without it.
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] < folds) few.push_back(labels[k] + " (" + rowsOf(counts[k]) + ")");
    if (few.empty()) return;
    const bool one = few.size() == 1;
    warning(err, table) << (one ? "class " : "classes ") << listed(few) << (one ? " has" : " have")
                        << " fewer rows than the " << folds << " folds, so some folds test none of "
                        << (one ? "it" : "them") << '\n';
}

// The model's name serves only for the message; the ignored columns were already found when the
// table was read.
void noteIgnoredColumns(std::ostream& err, const Table& table, const std::string& model) {
    if (table.ignored.empty()) return;
    const bool one = table.ignored.size() == 1;
    err << "artmap: note: " << printable(table.path) << ": ignored the " << (one ? "column " : "columns ")
        << printable(listed(table.ignored)) << ", which " << (one ? "is not a feature" : "are not features") << " of "
        << printable(model) << '\n';
}

}  // namespace cli
