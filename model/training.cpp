/*
 * Trains the networks of a classifier, one task per voter, on rows in an order that depends on the
 * voter. trainNetwork provides node slots for all passes and then calls trainSequence once per
 * pass, which feeds the library in batches. The running count of draws goes from the classifier
 * through every batch and back, so that later training continues where this one ended. VoterPasses
 * carries the row order from one pass to the next, so its orders must be taken in sequence.
 */
#include "training.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <string>

#include "task_pool.h"

namespace artmap_model {

std::vector<std::size_t> allRows(std::size_t count) {
    std::vector<std::size_t> rows(count);
    for (std::size_t r = 0; r < count; ++r) rows[r] = r;
    return rows;
}

std::optional<std::mt19937> voterShuffle(const TrainPlan& plan, int voter) {
    // The sum is unsigned and wraps at 32 bits, so any seed works with any voter: seed 7 gives
    // voter 2 the generator seeded with 9.
    if (plan.shuffle) return std::mt19937(plan.seed + static_cast<std::uint32_t>(voter));
    if (voter > 0) return std::mt19937(static_cast<std::uint32_t>(voter));
    return std::nullopt;
}

// The message counts rows from 1, while the row member stays an index from 0. pass and voter keep
// their defaults until trainNetwork fills them in.
NodeSlotsExhausted::NodeSlotsExhausted(std::size_t row, int nodes)
    : std::runtime_error("no node slot left for row " + std::to_string(row + 1) + " after " + std::to_string(nodes) +
                         " nodes"),
      row(row),
      nodes(nodes) {}

int nodeSlotsFor(const artmap& network, std::size_t rows, int maxNodes) {
    // The sums are made in long long and cut to INT_MAX only at the end, so they cannot overflow
    // an int.
    const long long committed = network.getC();
    // The extra slot is the one trainSequence leaves out of its room: a cap of 50 on a new network
    // gives 51 slots. The result may be smaller than the present slot count.
    if (maxNodes > 0)
        return static_cast<int>(std::min<long long>(std::max<long long>(committed, maxNodes) + 1, INT_MAX));
    const long long needed = committed + static_cast<long long>(std::min<std::size_t>(rows, INT_MAX)) + 1;
    if (needed <= network.getN()) return network.getN();
    // Doubling keeps repeated short trainings from rebuilding the network each time. With 90 nodes
    // in 100 slots and 20 rows, 111 are needed and 200 are given.
    return static_cast<int>(std::min<long long>(std::max(needed, 2LL * network.getN()), INT_MAX));
}

namespace {

// The library's word for a commitment past the last slot.
bool outOfSlots(const MsgException& error) {
    // The match is on the exact text, so if the library words it differently, its own exception
    // reaches the caller instead of NodeSlotsExhausted.
    return error.msg == "Ran out of F2 nodes - increase default_initNumNodes";
}

}  // namespace

std::vector<std::size_t> voterSequence(const TrainPlan& plan, int voter, const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> sequence;
    // A negative epoch count would turn into a huge size in the cast; taken as 0, it gives an
    // empty sequence, as the loop does.
    sequence.reserve(rows.size() * static_cast<std::size_t>(std::max(plan.epochs, 0)));
    VoterPasses passes(plan, voter, rows);
    for (int epoch = 0; epoch < plan.epochs; ++epoch) {
        const std::vector<std::size_t>& order = passes.next();
        sequence.insert(sequence.end(), order.begin(), order.end());
    }
    return sequence;
}

unsigned long long trainSequence(artmap& network, const float* features, const int* classes,
                                 const std::vector<std::size_t>& sequence, unsigned long long drawsBefore,
                                 ProgressSink& progress, int maxNodes) {
    const int slots = nodeSlotsFor(network, sequence.size(), maxNodes);
    // Changes nothing when trainNetwork is the caller, since it has already provided slots for all
    // its passes.
    if (slots != network.getN()) network = withNodeSlots(network, slots);
    // Batches of a bounded size: they cost one small copy of their rows, show progress as
    // they go, and together draw what one batch of the whole sequence would. A row commits at
    // most one node, so a batch no longer than the slots left cannot run out; once none are
    // left, rows go one at a time, and the one that needs a node is known.
    constexpr std::size_t kRowsPerBatch = 1024;
    const auto width = static_cast<std::size_t>(network.getM());
    std::vector<float> batch;
    std::vector<int> labels;
    unsigned long long draws = drawsBefore;
    int reportedNodes = network.getC();
    for (std::size_t first = 0, count = 0; first < sequence.size(); first += count) {
        // With 51 slots and 48 nodes a batch holds at most 2 rows. At 50 nodes the room is 0, and
        // the lower bound of 1 keeps the loop moving.
        const auto room = static_cast<std::size_t>(std::max(network.getN() - 1 - network.getC(), 1));
        count = std::min({kRowsPerBatch, room, sequence.size() - first});
        batch.resize(count * width);
        labels.resize(count);
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t r = sequence[first + n];
            std::copy_n(features + r * width, width, batch.begin() + static_cast<std::ptrdiff_t>(n * width));
            labels[n] = classes[r];
        }
        try {
            // draws is both the position the batch starts from and the total its result is added
            // to.
            draws += network.trainBatch(batch.data(), labels.data(), static_cast<int>(count), draws);
        } catch (const MsgException& error) {
            // Only in a batch of one is sequence[first] surely the row that needed the node; other
            // errors pass on unchanged.
            if (count == 1 && outOfSlots(error)) throw NodeSlotsExhausted(sequence[first], network.getC());
            throw;
        }
        progress.advance(count, network.getC() - reportedNodes);
        reportedNodes = network.getC();
    }
    return draws;
}

VoterPasses::VoterPasses(const TrainPlan& plan, int voter, std::vector<std::size_t> rows)
    : generator_(voterShuffle(plan, voter)), order_(std::move(rows)) {}

// Shuffles order_ in place, so each pass depends on all earlier ones. Without a generator, the
// rows come back in the order given.
const std::vector<std::size_t>& VoterPasses::next() {
    if (generator_) shuffleRows(order_, *generator_);
    return order_;
}

NetworkTraining trainNetwork(artmap& network, int voter, const float* features, const int* classes,
                             const std::vector<std::size_t>& rows, const TrainPlan& plan, ProgressSink& progress,
                             unsigned long long drawsBefore) {
    const auto start = std::chrono::steady_clock::now();
    VoterPasses passes(plan, voter, rows);
    NetworkTraining result;
    result.draws = drawsBefore;
    // The nodes of earlier training count among those the network has committed.
    if (network.getC() > 0) progress.advance(0, network.getC());
    // Counting the rows of all passes together means the network is rebuilt at most once: 200 rows
    // over 5 epochs ask for at least 1001 slots on a new network.
    const int slots = nodeSlotsFor(network, rows.size() * static_cast<std::size_t>(std::max(plan.epochs, 0)),
                                   plan.maxNodes);
    if (slots != network.getN()) network = withNodeSlots(network, slots);
    for (int epoch = 0; epoch < plan.epochs; ++epoch) {
        try {
            result.draws =
                trainSequence(network, features, classes, passes.next(), result.draws, progress, plan.maxNodes);
        } catch (NodeSlotsExhausted& stop) {
            // The exception is caught by reference, so the bare throw passes on this same object
            // with both fields set.
            stop.pass = epoch + 1;
            stop.voter = voter;
            throw;
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void trainClassifier(Classifier& classifier, const float* features, const int* classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, int threads,
                     ProgressSink& progress) {
    // Each task trains its own network from its own draw count and shares the features and classes
    // for reading only; progress is called from several threads at once.
    runTasks(static_cast<std::size_t>(classifier.voters()), threads, [&](std::size_t task) {
        const int v = static_cast<int>(task);
        const NetworkTraining trained = trainNetwork(classifier.network(v), v, features, classes, rows, plan,
                                                     progress, classifier.draws(v));
        classifier.setDraws(v, trained.draws);
    });
}

}  // namespace artmap_model
