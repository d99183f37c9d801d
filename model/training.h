// Training a classifier's networks on rows of scaled features, each network continuing its
// own tie-breaking draws.
#ifndef ARTMAP_MODEL_TRAINING_H
#define ARTMAP_MODEL_TRAINING_H

#include <artmap.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "classifier.h"
#include "progress.h"

namespace artmap_model {

struct TrainPlan {
    int epochs = 1;          // passes over the rows
    bool shuffle = false;    // a new row order before every pass
    std::uint32_t seed = 0;  // the first voter's shuffle seed; voter v uses seed + v
};

// The generator that shuffles voter v's rows before every pass: seed + v when the plan
// shuffles; otherwise none for the first voter (file order) and seed v for the others, so
// that every voter sees its own order.
std::optional<std::mt19937> voterShuffle(const TrainPlan& plan, int voter);

// Trains network on the rows that sequence names, in its order (a row may come more than
// once): row r's features at features + r * getM(), its class at classes[r]. The rows go to
// the library in batches whose tie-breaking draws continue from drawsBefore, the draws of the
// network's earlier training, so the network trains as one sequence of all its rows in a
// fresh thread would, whatever thread calls and whatever that thread drew before. Each batch
// is reported to progress with the nodes it committed. Returns the network's draws so far, those before included.
unsigned long long trainSequence(artmap& network, const float* features, const int* classes,
                                 const std::vector<std::size_t>& sequence, unsigned long long drawsBefore,
                                 ProgressSink& progress);

// Voter v's passes over the given rows, one after another, each in the order voterShuffle
// gives: the rows shuffled again before every pass when there is a generator.
class VoterPasses {
public:
    VoterPasses(const TrainPlan& plan, int voter, std::vector<std::size_t> rows);
    const std::vector<std::size_t>& next();  // the next pass's order, valid until the next call

private:
    std::optional<std::mt19937> generator_;
    std::vector<std::size_t> order_;
};

// What one network's training took.
struct NetworkTraining {
    double seconds = 0;            // wall time
    unsigned long long draws = 0;  // the network's tie-breaking draws so far, those before included
};

// Trains network as voter v on the given rows (as trainSequence takes them), plan.epochs passes
// in the orders of VoterPasses, continuing from drawsBefore.
NetworkTraining trainNetwork(artmap& network, int voter, const float* features, const int* classes,
                             const std::vector<std::size_t>& rows, const TrainPlan& plan, ProgressSink& progress,
                             unsigned long long drawsBefore = 0);

// Trains every network of the classifier as trainNetwork does, each continuing its own draws,
// up to threads of them at once (0: every hardware thread; 1: on the calling thread).
void trainClassifier(Classifier& classifier, const float* features, const int* classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, int threads,
                     ProgressSink& progress);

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

}  // namespace artmap_model

#endif
