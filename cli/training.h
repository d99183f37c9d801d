// Training a classifier's networks on rows of scaled features.
#ifndef ARTMAP_CLI_TRAINING_H
#define ARTMAP_CLI_TRAINING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classifier.h"
#include "progress.h"

namespace cli {

struct TrainPlan {
    int epochs = 1;          // passes over the rows
    bool shuffle = false;    // a new row order before every pass
    std::uint32_t seed = 0;  // the first voter's shuffle seed; voter v uses seed + v
};

// Trains every network of the classifier on the given rows of features (row r at
// r * features) with their classes. Rows come in the given order unless the plan shuffles;
// without shuffling, voters after the first still shuffle, with seeds 1, 2, ..., so that
// every voter sees its own order. Reports each row to progress.
void trainClassifier(Classifier& classifier, const std::vector<float>& features, const std::vector<int>& classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, Progress& progress);

// The rows 0 to count - 1.
std::vector<std::size_t> allRows(std::size_t count);

// Shuffles rows in place with a Fisher-Yates pass over the 32-bit Mersenne Twister, the same
// order on every platform.
template <typename Generator>
void shuffleRows(std::vector<std::size_t>& rows, Generator& generator) {
    for (std::size_t n = rows.size(); n > 1; --n) {
        const auto pick = static_cast<std::size_t>((std::uint64_t(generator()) * n) >> 32);
        std::swap(rows[n - 1], rows[pick]);
    }
}

}  // namespace cli

#endif
