// Stratified splits of labelled rows into training and test rows.
#ifndef ARTMAP_CLI_SPLITS_H
#define ARTMAP_CLI_SPLITS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

struct Split {
    std::vector<std::size_t> train;  // ascending
    std::vector<std::size_t> test;   // ascending
};

// K folds: each class's rows, in file order or shuffled by seed, are dealt to the folds in
// turn (one deal over all classes, so fold sizes differ by at most one); fold k is the test
// rows of split k. Throws DataError when there are fewer rows than folds.
std::vector<Split> stratifiedFolds(const std::vector<int>& classes, int classCount, int folds,
                                   std::optional<std::uint32_t> seed);

// One split with about fraction of each class's rows for testing, spread evenly through the
// class's rows in file order or shuffled by seed. Throws DataError when either side is empty.
Split stratifiedSplit(const std::vector<int>& classes, int classCount, double fraction,
                      std::optional<std::uint32_t> seed);

}  // namespace cli

#endif
