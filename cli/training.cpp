#include "training.h"

#include <optional>
#include <random>

namespace cli {

std::vector<std::size_t> allRows(std::size_t count) {
    std::vector<std::size_t> rows(count);
    for (std::size_t r = 0; r < count; ++r) rows[r] = r;
    return rows;
}

void trainClassifier(Classifier& classifier, const std::vector<float>& features, const std::vector<int>& classes,
                     const std::vector<std::size_t>& rows, const TrainPlan& plan, Progress& progress) {
    const auto width = static_cast<std::size_t>(classifier.features());
    for (int v = 0; v < classifier.voters(); ++v) {
        artmap& network = classifier.network(v);
        std::optional<std::mt19937> generator;
        if (plan.shuffle)
            generator.emplace(plan.seed + static_cast<std::uint32_t>(v));
        else if (v > 0)
            generator.emplace(static_cast<std::uint32_t>(v));
        std::vector<std::size_t> order = rows;
        for (int epoch = 0; epoch < plan.epochs; ++epoch) {
            if (generator) shuffleRows(order, *generator);
            for (const std::size_t r : order) {
                network.train(features.data() + r * width, classes[r]);
                progress.advance([&] { return classifier.committedNodes(); });
            }
        }
    }
}

}  // namespace cli
