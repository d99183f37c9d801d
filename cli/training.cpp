/*
 * Feeds a classifier's networks their training rows. trainClassifier hands each network to a pool
 * task, which runs trainNetwork and stores the returned draw count back in the classifier, so that
 * later training continues from it. trainNetwork gets its row order through voterShuffle, copies
 * each batch of rows into contiguous memory and passes it to the library. The tasks read the same
 * features, classes, rows and plan, and all report to one Progress object.
 */
#include "training.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "report.h"
#include "task_pool.h"

namespace cli {

std::vector<std::size_t> allRows(std::size_t count) {
    std::vector<std::size_t> rows(count);
    for (std::size_t r = 0; r < count; ++r) rows[r] = r;
    return rows;
}

std::optional<std::mt19937> voterShuffle(const TrainPlan& plan, int voter) {
    // The sum is unsigned and wraps, so any seed works with any voter: 4294967295 with voter 1
    // gives seed 0.
    if (plan.shuffle) return std::mt19937(plan.seed + static_cast<std::uint32_t>(voter));
    if (voter > 0) return std::mt19937(static_cast<std::uint32_t>(voter));
    return std::nullopt;
}

NetworkTraining trainNetwork(artmap& network, int voter, const std::vector<float>& features,
                             const std::vector<int>& classes, const std::vector<std::size_t>& rows,
                             const TrainPlan& plan, Progress& progress, unsigned long long drawsBefore) {
    // Batches of a bounded size split each pass: they cost one small copy of their rows, show
    // progress as they go, and together draw what one batch of every pass would.
    constexpr std::size_t kRowsPerBatch = 1024;
    const auto start = std::chrono::steady_clock::now();
    const auto width = static_cast<std::size_t>(network.getM());
    std::optional<std::mt19937> generator = voterShuffle(plan, voter);
    // Copied once, ahead of the passes: each shuffle starts from the order the previous pass left,
    // so a pass's order depends on how many came before it.
    std::vector<std::size_t> order = rows;
    std::vector<float> batch;
    std::vector<int> labels;
    NetworkTraining result;
    result.draws = drawsBefore;
    int reportedNodes = 0;
    for (int epoch = 0; epoch < plan.epochs; ++epoch) {
        if (generator) shuffleRows(order, *generator);
        for (std::size_t first = 0; first < order.size(); first += kRowsPerBatch) {
            // The last batch of a pass takes the remainder: 2500 rows go out as 1024, 1024 and
            // 452.
            const std::size_t count = std::min(kRowsPerBatch, order.size() - first);
            batch.resize(count * width);
            labels.resize(count);
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t r = order[first + n];
                std::copy_n(features.begin() + static_cast<std::ptrdiff_t>(r * width), width,
                            batch.begin() + static_cast<std::ptrdiff_t>(n * width));
                labels[n] = classes[r];
            }
            // The running total is also the position at which this batch's draws start, so batches
            // must go out one after another and none may be skipped.
            result.draws += network.trainBatch(batch.data(), labels.data(), static_cast<int>(count), result.draws);
            // Progress takes increases, not totals, hence the difference from the node count
            // reported last.
            progress.advance(count, network.getC() - reportedNodes);
            reportedNodes = network.getC();
        }
    }
    result.seconds = secondsSince(start);
    return result;
}

void trainClassifier(Classifier& classifier, const std::vector<float>& features, const std::vector<int>& classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, int threads, Progress& progress) {
    runTasks(static_cast<std::size_t>(classifier.voters()), threads, [&](std::size_t task) {
        const int v = static_cast<int>(task);
        const NetworkTraining trained = trainNetwork(classifier.network(v), v, features, classes, rows, plan,
                                                     progress, classifier.draws(v));
        classifier.setDraws(v, trained.draws);
    });
}

}  // namespace cli
