// Batch calls: many rows a call, on one thread or several, with the meaning of the
// row-by-row sequence in a fresh thread.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/finite_input.h"
#include "dynamics/known_model.h"
#include "dynamics/passes/block_passes.h"
#include "dynamics/tie_generator.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Work units (node-features and a fixed cost per row) that make starting one more thread
// worth it: about a tenth of a millisecond of testing.
constexpr double kWorkPerThread = 1 << 18;

// The system reads its count of processors from a file on every call: asked once.
unsigned hardwareThreads() {
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

void requireRows(const char* operation, const float* rows, int count) {
    const auto refuse = [&](const std::string& complaint) {
        throw MsgException(std::string("ARTMAP::") + operation + "() - " + complaint);
    };
    if (count < 0) refuse("count " + std::to_string(count) + " is negative");
    if (count > 0 && rows == nullptr) refuse("rows is null for " + std::to_string(count) + " rows");
}

void requireFiniteRows(const char* operation, const float* rows, int count, int M) {
    for (int r = 0; r < count; ++r) requireFiniteFeatures(rows + static_cast<size_t>(r) * M, M, operation, r);
}

// Row r's class outputs and best class, where the caller asked for them.
void storeOutputs(const std::vector<float>& classOutputs, int best, int r, float* outputs, int* bests) {
    if (outputs)
        std::copy(classOutputs.begin(), classOutputs.end(), outputs + static_cast<size_t>(r) * classOutputs.size());
    if (bests) bests[r] = best;
}

// The block passes of the route in force where they serve this network's test cycle, else null.
const artmap_dynamics::BlockPasses* blockPassesFor(const artmap_core::NetworkState& s) {
    const artmap_dynamics::BlockPasses& passes = artmap_dynamics::chosenBlockPasses();
    return passes && artmap_dynamics::knownModel(s.networkType) && s.C > 0 && s.eligibilityThreshold >= 0.0f
               ? &passes
               : nullptr;
}

// What the lanes make for a block: the winner-take-all choice, the signals of the distributed
// cycles, or their activation too (p = 1 only).
enum class LaneWork { choice, signals, activation };

// One thread's block of rows in vector lanes: the rows complement-coded, feature-major, and
// what the block pass left for each row.
struct LaneBlock {
    std::vector<float> features;
    std::vector<float> values;            // node j's signal or activation of row k at k * signalStride(C) + j
    std::vector<unsigned char> eligible;  // the signal's eligibility, at the same place
    std::vector<float> scratch;
    std::vector<float> sigma;      // the F1 signal, feature i of row k at i * kBlockRows + k
    std::vector<float> classSums;  // the class sums, class c's of row k at c * kBlockRows + k
    int counts[artmap_dynamics::kBlockRows];  // eligible nodes
    int winners[artmap_dynamics::kBlockRows];
    unsigned char settled[artmap_dynamics::kBlockRows];
    int first = 0;
    int end = 0;           // the block holds rows [first, end) of the batch
    bool inLanes = false;  // false for a block of fewer than two groups of rows: lanes mostly
                           // empty would cost more than the single-row cycle

    // Loads rows [first, end) (at most kBlockRows) and runs the block pass on them. With
    // outputs.topDown.thresholds set, the activation pass goes on to the F1 signal and the class
    // sums; else it stores the activation.
    void run(const artmap_dynamics::BlockPasses& passes, LaneWork work, const artmap_dynamics::BlockChoiceInputs& nodes,
             const artmap_dynamics::BlockShareInputs& shares, artmap_dynamics::BlockOutputs outputs, const float* rows,
             int rowsFirst, int rowsEnd, int M) {
        using artmap_dynamics::kBlockGroup;
        using artmap_dynamics::kBlockRows;
        first = rowsFirst;
        end = rowsEnd;
        const int size = end - first;
        inLanes = size >= 2 * kBlockGroup;
        if (!inLanes) return;
        features.resize(static_cast<size_t>(2 * M) * kBlockRows);
        for (int r = 0; r < size; ++r)
            for (int i = 0; i < M; ++i) {
                const float a = rows[static_cast<size_t>(first + r) * M + i];
                features[i * kBlockRows + r] = a;
                features[(i + M) * kBlockRows + r] = 1.0f - a;
            }
        const int groups = (size + kBlockGroup - 1) / kBlockGroup;
        const size_t entries = static_cast<size_t>(artmap_dynamics::signalStride(nodes.rows.nodes)) * kBlockRows;
        switch (work) {
            case LaneWork::choice: passes.choose(features.data(), groups, nodes, artmap::tolerance, winners); break;
            case LaneWork::signals:
                values.resize(entries);
                eligible.resize(entries);
                passes.signals(features.data(), groups, nodes, {values.data(), eligible.data(), counts});
                break;
            case LaneWork::activation:
                scratch.resize(static_cast<size_t>(nodes.rows.nodes) * kBlockRows);
                if (outputs.topDown.thresholds) {
                    sigma.resize(static_cast<size_t>(outputs.topDown.width) * kBlockRows);
                    classSums.resize(static_cast<size_t>(outputs.classes) * kBlockRows);
                    outputs.sigma = sigma.data();
                    outputs.classSums = classSums.data();
                } else {
                    values.resize(entries);
                }
                passes.activation(features.data(), groups, nodes, shares,
                                  {outputs.sigma ? nullptr : values.data(), settled, counts, scratch.data(), outputs});
                break;
        }
    }
};

// Rows [first, last) of thread t's share of count rows.
int chunkStart(int count, int threads, int t) {
    return static_cast<int>(static_cast<std::int64_t>(count) * t / threads);
}

}  // namespace

unsigned long long artmap::trainBatch(const float* rows, const int* labels, int count,
                                      unsigned long long drawsBefore) {
    const int M = state().M;
    const int L = state().L;
    requireRows("trainBatch", rows, count);
    if (count > 0 && labels == nullptr)
        throw MsgException("ARTMAP::trainBatch() - labels is null for " + std::to_string(count) + " rows");
    for (int r = 0; r < count; ++r)
        if (labels[r] < 0 || labels[r] >= L)
            throw MsgException("ARTMAP::trainBatch() - row " + std::to_string(r) + ", class " +
                               std::to_string(labels[r]) + " out of range [0, " + std::to_string(L) + ")");
    requireFiniteRows("trainBatch", rows, count, M);

    artmap_dynamics::TieGenerator start;
    start.skip(drawsBefore);
    artmap_dynamics::FreshTies fresh(start);
    for (int r = 0; r < count; ++r) train(rows + static_cast<size_t>(r) * M, labels[r]);
    return fresh.generator().draws();
}

void artmap::testBatch(const float* rows, int count, float* outputs, int* best, int threads) {
    const auto& s = state();
    const int M = s.M;
    const int twoM = s.twoM;
    requireRows("testBatch", rows, count);
    if (threads < 0) throw MsgException("ARTMAP::testBatch() - threads " + std::to_string(threads) + " is negative");
    requireFiniteRows("testBatch", rows, count, M);

    const double units = static_cast<double>(count) * (static_cast<double>(s.C) * twoM + twoM + s.L + 64);
    const double byWork = std::max(1.0, units / kWorkPerThread);
    const int workers = static_cast<int>(std::min<double>(
        {threads == 0 ? (byWork > 1.0 ? hardwareThreads() : 1.0) : static_cast<double>(threads),
         static_cast<double>(count), byWork}));
    // Rows in lanes need a block of them to pay for the batch's per-node preparation.
    const bool rowsInLanes = count >= artmap_dynamics::kBlockRows && blockPassesFor(s) != nullptr;
    // The trace and the activation records are written in row order from this thread.
    if ((workers > 1 || rowsInLanes) && artmap_dynamics::knownModel(s.networkType) && !s.yjsStream.stream &&
        !artmap_trace::on(1)) {
        testBatchParallel(rows, count, outputs, best, workers);
        return;
    }
    artmap_dynamics::FreshTies fresh;
    for (int r = 0; r < count; ++r) {
        test(rows + static_cast<size_t>(r) * M);
        storeOutputs(s.work.sigma_k, getMaxOutputIndex(), r, outputs, best);
    }
}

// Testing reads the network and writes one working state, so threads share the network
// and each has its own state. Where a route of the block passes is in force, a thread makes
// the signal pass for blocks of its rows in vector lanes: in a winner-take-all test with the
// choice, and a row the block leaves unsettled takes the single-row cycle; in a distributed
// one the rest of the cycle takes each row's signals. The tie-breaking draws are the sequence's: a first pass
// records how many draws each row made (whether a row draws does not depend on the
// values drawn); the rows that drew are then tested again with the generator moved on by
// the draws of the rows before them. Last, the network's own state is brought to what the
// sequence leaves.
void artmap::testBatchParallel(const float* rows, int count, float* outputs, int* best, int threads) {
    // Each thread allocates its own state (from its own arena of the allocator), so that no
    // two threads write into one cache line.
    const auto& s = state();
    const int M = s.M;
    std::vector<std::unique_ptr<Working>> states(static_cast<size_t>(threads));
    std::vector<std::uint32_t> rowDraws(static_cast<size_t>(count));
    std::vector<unsigned char> rowEligible(static_cast<size_t>(count));
    std::vector<std::uint64_t> drawsBefore(static_cast<size_t>(threads) + 1);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    const auto row = [&](int r) { return rows + static_cast<size_t>(r) * M; };

    const auto onEveryThread = [&](auto&& share) {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(threads) - 1);
        int started = 1;
        try {
            for (; started < threads; ++started) pool.emplace_back(share, started);
        } catch (const std::system_error&) {
            // The system has no more threads to give: the calling thread takes the other shares.
        }
        share(0);
        for (int t = started; t < threads; ++t) share(t);
        for (std::thread& thread : pool) thread.join();
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    };
    const auto guarded = [&](int t, auto&& body) {
        try {
            body();
        } catch (...) {
            failures[static_cast<size_t>(t)] = std::current_exception();
        }
    };

    using artmap_dynamics::kBlockRows;
    using artmap_dynamics::signalStride;
    const artmap_dynamics::BlockPasses* lanes = blockPassesFor(s);
    const LaneWork work = s.networkType == FUZZY                                     ? LaneWork::choice
                          : lanes && lanes->activation && static_cast<double>(s.p) == 1.0 ? LaneWork::activation
                                                                                           : LaneWork::signals;
    const artmap_dynamics::BlockShareInputs shares{exactCost(0.0f), s.networkType == DEFAULT ? nullptr : s.c.data(),
                                                   tolerance};
    const artmap_dynamics::SignalRows thresholdRows{s.tauIjStorage.data(), s.twoM, s.C};
    // Without map weights the class outputs are the class sums, which the lanes make too.
    const artmap_dynamics::SignalRows topDownRows{s.dMapLoaded ? nullptr : s.tauJiStorage.data(), s.twoM, s.C};
    const std::vector<float> lowestTopDown = work == LaneWork::activation && topDownRows.thresholds
                                                 ? artmap_dynamics::lowestThresholds(topDownRows)
                                                 : std::vector<float>();
    const artmap_dynamics::BlockOutputs laneOutputs{topDownRows, lowestTopDown.data(), s.nodeClass.data(), s.L, nullptr,
                                                    nullptr};
    const std::unique_ptr<artmap_dynamics::BlockChoiceNodes> blockNodes =
        lanes ? std::make_unique<artmap_dynamics::BlockChoiceNodes>(thresholdRows, 1.0 - static_cast<double>(s.alpha))
              : nullptr;

    onEveryThread([&](int t) {
        guarded(t, [&] {
            states[static_cast<size_t>(t)] = std::make_unique<Working>(s.twoM, s.L, s.C);
            Working& w = *states[static_cast<size_t>(t)];
            artmap_dynamics::FreshTies fresh;
            LaneBlock block;
            const int first = chunkStart(count, threads, t), last = chunkStart(count, threads, t + 1);
            block.end = first;
            for (int r = first; r < last; ++r) {
                if (lanes && r == block.end)
                    block.run(*lanes, work,
                              {thresholdRows, blockNodes->weightedSize.data(), blockNodes->floatExact.data(),
                               s.eligibilityThreshold},
                              shares, laneOutputs, rows, r, std::min(r + kBlockRows, last), M);
                // A row the lanes settle draws nothing; the others take the single-row cycle.
                const int k = r - block.first;
                const size_t at = static_cast<size_t>(k) * signalStride(s.C);
                bool settled = block.inLanes;
                if (settled) switch (work) {
                        case LaneWork::choice:
                            settled = block.winners[k] != artmap_dynamics::kRowUnsettled;
                            rowEligible[r] = block.winners[k] >= 0;
                            if (rowEligible[r]) testWinner(w, row(r), block.winners[k]);
                            break;
                        case LaneWork::signals:
                            rowEligible[r] =
                                testWithSignals(w, row(r), &block.values[at], &block.eligible[at], block.counts[k]) > 0;
                            break;
                        case LaneWork::activation:
                            rowEligible[r] = block.counts[k] > 0;
                            settled = !rowEligible[r] || block.settled[k];
                            if (!rowEligible[r] || !settled) break;
                            if (s.dMapLoaded)
                                testWithActivation(w, row(r), &block.values[at]);
                            else
                                testWithF1Signal(w, row(r), &block.sigma[k], &block.classSums[k], kBlockRows);
                            break;
                    }
                if (settled) {
                    if (!rowEligible[r]) std::fill(w.sigma_k.begin(), w.sigma_k.end(), 1.0f);
                    rowDraws[r] = 0;
                    storeOutputs(w.sigma_k, maxOutputIndex(w.sigma_k), r, outputs, best);
                    continue;
                }
                const std::uint64_t before = fresh.generator().draws();
                rowEligible[r] = testCycle(w, row(r)) > 0;
                rowDraws[r] = static_cast<std::uint32_t>(fresh.generator().draws() - before);
                if (rowDraws[r] == 0) storeOutputs(w.sigma_k, maxOutputIndex(w.sigma_k), r, outputs, best);
            }
        });
    });

    for (int t = 0; t < threads; ++t) {
        std::uint64_t draws = 0;
        for (int r = chunkStart(count, threads, t), last = chunkStart(count, threads, t + 1); r < last; ++r)
            draws += rowDraws[r];
        drawsBefore[t + 1] = drawsBefore[t] + draws;
    }
    if (drawsBefore[threads] > 0) {
        onEveryThread([&](int t) {
            guarded(t, [&] {
                Working& w = *states[static_cast<size_t>(t)];
                artmap_dynamics::TieGenerator start;
                start.skip(drawsBefore[t]);
                artmap_dynamics::FreshTies fresh(start);
                for (int r = chunkStart(count, threads, t), last = chunkStart(count, threads, t + 1); r < last; ++r)
                    if (rowDraws[r] > 0) {
                        testCycle(w, row(r));
                        storeOutputs(w.sigma_k, maxOutputIndex(w.sigma_k), r, outputs, best);
                    }
            });
        });
    }

    // A row without eligible nodes leaves the choice's state of the row before it, so the
    // last row that had some is tested on the network's own state first.
    const auto testOwn = [&](int r) {
        std::uint64_t draws = 0;
        for (int before = 0; before < r; ++before) draws += rowDraws[before];
        artmap_dynamics::TieGenerator start;
        start.skip(draws);
        artmap_dynamics::FreshTies fresh(start);
        testCycle(state().work, row(r));
    };
    int lastEligible = count - 1;
    while (lastEligible >= 0 && !rowEligible[lastEligible]) --lastEligible;
    if (lastEligible >= 0 && lastEligible < count - 1) testOwn(lastEligible);
    testOwn(count - 1);
}
