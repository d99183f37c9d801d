// Training a classifier's networks on rows of scaled features, each network continuing its
// own tie-breaking draws.
#ifndef ARTMAP_MODEL_TRAINING_H
#define ARTMAP_MODEL_TRAINING_H

#include <artmap.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "classifier.h"
#include "progress.h"

namespace artmap_model {

struct TrainPlan {
    int epochs = 1;          // passes over the rows
    bool shuffle = false;    // a new row order before every pass
    std::uint32_t seed = 0;  // the first voter's shuffle seed; voter v uses seed + v
    int maxNodes = 0;        // the most nodes a network may commit; 0: as many as its rows may need
};

// Training stopped at a row that needed a new node when the network's slots allowed none.
class NodeSlotsExhausted : public std::runtime_error {
public:
    NodeSlotsExhausted(std::size_t row, int nodes);
    std::size_t row;  // the row's index among the features (features + row * getM())
    int nodes;        // the nodes committed, all that the slots allow
    int pass = 1;     // the pass over the rows it came in, from 1
    int voter = 0;    // the network's place among the voters
};

// The node slots for training `rows` more rows. Without a cap (maxNodes 0): enough that they
// never run out, since a row commits at most one node, and never fewer than the network has;
// growing, at least twice as many. With a cap: room for maxNodes nodes (or those committed,
// if more), whatever the rows.
int nodeSlotsFor(const artmap& network, std::size_t rows, int maxNodes);

// The generator that shuffles voter v's rows before every pass: seed + v when the plan
// shuffles; otherwise none for the first voter (file order) and seed v for the others, so
// that every voter sees its own order.
std::optional<std::mt19937> voterShuffle(const TrainPlan& plan, int voter);

// The rows voter v trains on in every pass of the plan, one pass after another: rows in the
// order voterShuffle gives each pass (each pass shuffles the order of the one before).
std::vector<std::size_t> voterSequence(const TrainPlan& plan, int voter, const std::vector<std::size_t>& rows);

// Trains network on the rows that sequence names, in its order (a row may come more than
// once): row r's features at features + r * getM(), its class at classes[r]. The rows go to
// the library in batches whose tie-breaking draws continue from drawsBefore, the draws of the
// network's earlier training, so the network trains as one sequence of all its rows in a
// fresh thread would, whatever thread calls and whatever that thread drew before. Each batch
// is reported to progress with the nodes it committed. The network is first given the node
// slots nodeSlotsFor asks (a new network of those slots, with the same nodes). Returns the
// network's draws so far, those before included. A row that needs a node when no slot is left
// throws NodeSlotsExhausted; the rows before it stay trained.
unsigned long long trainSequence(artmap& network, const float* features, const int* classes,
                                 const std::vector<std::size_t>& sequence, unsigned long long drawsBefore,
                                 ProgressSink& progress, int maxNodes = 0);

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
// in the orders of VoterPasses, continuing from drawsBefore, with the node slots of every pass
// given at the start. NodeSlotsExhausted names the pass and the voter.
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
