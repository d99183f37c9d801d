#include "training.h"

#include <chrono>

#include "report.h"
#include "task_pool.h"

namespace cli {

std::vector<std::size_t> allRows(std::size_t count) {
    std::vector<std::size_t> rows(count);
    for (std::size_t r = 0; r < count; ++r) rows[r] = r;
    return rows;
}

std::optional<std::mt19937> voterShuffle(const TrainPlan& plan, int voter) {
    if (plan.shuffle) return std::mt19937(plan.seed + static_cast<std::uint32_t>(voter));
    if (voter > 0) return std::mt19937(static_cast<std::uint32_t>(voter));
    return std::nullopt;
}

double trainNetwork(artmap& network, int voter, const std::vector<float>& features, const std::vector<int>& classes,
                   const std::vector<std::size_t>& rows, const TrainPlan& plan, Progress& progress) {
    // One training sequence per network, row by row on a new thread: the same draws as one
    // batch of all its passes, without copying the passes' rows into one block, and with
    // progress after every row.
    double seconds = 0;
    onFreshThread([&] {
        const auto start = std::chrono::steady_clock::now();
        const auto width = static_cast<std::size_t>(network.getM());
        std::optional<std::mt19937> generator = voterShuffle(plan, voter);
        std::vector<std::size_t> order = rows;
        ProgressShare share(progress, network.getC());
        for (int epoch = 0; epoch < plan.epochs; ++epoch) {
            if (generator) shuffleRows(order, *generator);
            for (const std::size_t r : order) {
                network.train(features.data() + r * width, classes[r]);
                share.row(network.getC());
            }
        }
        seconds = secondsSince(start);
    });
    return seconds;
}

void trainClassifier(Classifier& classifier, const std::vector<float>& features, const std::vector<int>& classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, int threads, Progress& progress) {
    runTasks(static_cast<std::size_t>(classifier.voters()), threads, [&](std::size_t v) {
        trainNetwork(classifier.network(static_cast<int>(v)), static_cast<int>(v), features, classes, rows, plan,
                     progress);
    });
}

}  // namespace cli
