/*
 * Assigns rows to folds or to the two sides of a split, class by class, so that each class is
 * spread over them. Both functions take their groups from rowsByClass, mark where each row goes,
 * then build the lists in a second pass in file order. The lists are therefore ascending even when
 * a seed shuffles the groups: the seed changes which rows are chosen, not their order.
 */
#include "splits.h"

#include <model/errors.h>
#include <model/numbers.h>
#include <model/training.h>

#include <algorithm>
#include <random>
#include <string>

#include "layers.h"

namespace cli {

namespace {

// The rows of each class, in file order or shuffled by seed.
std::vector<std::vector<std::size_t>> rowsByClass(const std::vector<int>& classes, int classCount,
                                                  std::optional<std::uint32_t> seed) {
    // Every class number must lie in 0 to classCount - 1, since it is used as an index without a
    // check.
    std::vector<std::vector<std::size_t>> byClass(static_cast<std::size_t>(classCount));
    for (std::size_t r = 0; r < classes.size(); ++r) byClass[static_cast<std::size_t>(classes[r])].push_back(r);
    if (seed) {
        std::mt19937 generator(*seed);
        for (auto& rows : byClass) shuffleRows(rows, generator);
    }
    return byClass;
}

}  // namespace

std::vector<Split> stratifiedFolds(const std::vector<int>& classes, int classCount, int folds,
                                   std::optional<std::uint32_t> seed) {
    if (classes.size() < static_cast<std::size_t>(folds))
        throw DataError("cannot make " + std::to_string(folds) + " folds of " + std::to_string(classes.size()) +
                        " rows");
    std::vector<int> foldOf(classes.size());
    // Not reset between classes. With 2 folds and two classes of 3 rows, the deal is 0,1,0 then
    // 1,0,1, three rows a fold; restarting would give 4 and 2.
    std::size_t dealt = 0;
    for (const auto& rows : rowsByClass(classes, classCount, seed))
        for (const std::size_t r : rows) foldOf[r] = static_cast<int>(dealt++ % static_cast<std::size_t>(folds));

    std::vector<Split> splits(static_cast<std::size_t>(folds));
    for (std::size_t r = 0; r < classes.size(); ++r)
        for (int k = 0; k < folds; ++k) (foldOf[r] == k ? splits[k].test : splits[k].train).push_back(r);
    return splits;
}

Split stratifiedSplit(const std::vector<int>& classes, int classCount, double fraction,
                      std::optional<std::uint32_t> seed) {
    std::vector<bool> inTest(classes.size(), false);
    // A row is tested where the running product passes a whole number: with fraction 0.25 and 8
    // rows, n = 3 (0.75 to 1) and n = 7 (1.75 to 2).
    for (const auto& rows : rowsByClass(classes, classCount, seed))
        for (std::size_t n = 0; n < rows.size(); ++n)
            inTest[rows[n]] = static_cast<long>((n + 1) * fraction) > static_cast<long>(n * fraction);
    Split split;
    for (std::size_t r = 0; r < classes.size(); ++r) (inTest[r] ? split.test : split.train).push_back(r);
    // Each class rounds down by itself, so fraction 0.25 over classes of 3 rows picks none at all.
    if (split.test.empty() || split.train.empty())
        throw DataError("a test fraction of " + formatDouble(fraction) + " leaves no rows to " +
                        (split.test.empty() ? "test" : "train") + " among " + std::to_string(classes.size()));
    return split;
}

}  // namespace cli
