#include "model_training.h"

#include <readers/table_scaling.h>

#include <chrono>

#include "output/progress.h"
#include "output/report.h"

namespace cli {

Model newModel(const Table& table, std::vector<int>& classes, const Params& params, int voters, Scaling scaling) {
    std::vector<std::string> labels = sortedLabels(table);
    classes = encodeKnownLabels(table, labels);
    Scaler scaler = fitScaler(table, scaling);
    const int classCount = static_cast<int>(labels.size());
    return Model{std::move(labels), std::move(scaler), Classifier(table.features, classCount, voters, params),
                 table.columns};
}

double trainModel(Model& model, const Table& table, const std::vector<int>& classes, const TrainPlan& plan,
                  int threads, bool quiet) {
    const std::vector<float> features = scaleTable(model.scaler, table);
    const auto start = std::chrono::steady_clock::now();
    const auto passes = static_cast<std::size_t>(plan.epochs) * static_cast<std::size_t>(model.classifier.voters());
    Progress progress("train", table.rows() * passes, quiet);
    trainClassifier(model.classifier, features.data(), classes.data(), allRows(table.rows()), plan, threads, progress);
    return secondsSince(start);
}

}  // namespace cli
