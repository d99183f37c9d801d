#include "data_warnings.h"

#include <model/columns.h>
#include <model/numbers.h>

#include "layers.h"

namespace cli {

namespace {

std::ostream& warning(std::ostream& err, const Table& table) {
    return err << "artmap: warning: " << table.path << ": ";
}

std::string rowsOf(long count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); }

}  // namespace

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

void warnClassCounts(std::ostream& err, const Table& table, const std::vector<int>& classes,
                     const std::vector<std::string>& labels, int folds) {
    if (labels.size() == 1) {
        warning(err, table) << "every row has the label " << labels[0] << ", so the model can only answer " << labels[0]
                            << '\n';
        return;
    }
    std::vector<long> counts(labels.size(), 0);
    for (const int k : classes) ++counts[static_cast<std::size_t>(k)];
    std::vector<std::string> few;
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] < folds) few.push_back(labels[k] + " (" + rowsOf(counts[k]) + ")");
    if (few.empty()) return;
    const bool one = few.size() == 1;
    warning(err, table) << (one ? "class " : "classes ") << listed(few) << (one ? " has" : " have")
                        << " fewer rows than the " << folds << " folds, so some folds test none of "
                        << (one ? "it" : "them") << '\n';
}

}  // namespace cli
