#include "training.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "task_pool.h"

namespace artmap_model {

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

unsigned long long trainSequence(artmap& network, const float* features, const int* classes,
                                 const std::vector<std::size_t>& sequence, unsigned long long drawsBefore,
                                 ProgressSink& progress) {
    // Batches of a bounded size: they cost one small copy of their rows, show progress as
    // they go, and together draw what one batch of the whole sequence would.
    constexpr std::size_t kRowsPerBatch = 1024;
    const auto width = static_cast<std::size_t>(network.getM());
    std::vector<float> batch;
    std::vector<int> labels;
    unsigned long long draws = drawsBefore;
    int reportedNodes = network.getC();
    for (std::size_t first = 0; first < sequence.size(); first += kRowsPerBatch) {
        const std::size_t count = std::min(kRowsPerBatch, sequence.size() - first);
        batch.resize(count * width);
        labels.resize(count);
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t r = sequence[first + n];
            std::copy_n(features + r * width, width, batch.begin() + static_cast<std::ptrdiff_t>(n * width));
            labels[n] = classes[r];
        }
        draws += network.trainBatch(batch.data(), labels.data(), static_cast<int>(count), draws);
        progress.advance(count, network.getC() - reportedNodes);
        reportedNodes = network.getC();
    }
    return draws;
}

VoterPasses::VoterPasses(const TrainPlan& plan, int voter, std::vector<std::size_t> rows)
    : generator_(voterShuffle(plan, voter)), order_(std::move(rows)) {}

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
    for (int epoch = 0; epoch < plan.epochs; ++epoch)
        result.draws = trainSequence(network, features, classes, passes.next(), result.draws, progress);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void trainClassifier(Classifier& classifier, const float* features, const int* classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, int threads,
                     ProgressSink& progress) {
    runTasks(static_cast<std::size_t>(classifier.voters()), threads, [&](std::size_t task) {
        const int v = static_cast<int>(task);
        const NetworkTraining trained = trainNetwork(classifier.network(v), v, features, classes, rows, plan,
                                                     progress, classifier.draws(v));
        classifier.setDraws(v, trained.draws);
    });
}

}  // namespace artmap_model
