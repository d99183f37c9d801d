/*
 * Builds a model from a table and trains its networks on all the rows. newModel settles the
 * classes and the scaling, and trainModel applies the scaling kept in the model rather than
 * fitting it again, so a model can go on training with other data under its old ranges. A stop at
 * the node cap becomes a DataError, whether caught here or handed over as a stored exception.
 */
#include "model_training.h"

#include <model/errors.h>
#include <readers/table_scaling.h>

#include <chrono>

#include "output/progress.h"
#include "output/report.h"

namespace cli {

Model newModel(const Table& table, std::vector<int>& classes, const Params& params, int voters, Scaling scaling) {
    std::vector<std::string> labels = sortedLabels(table);
    classes = encodeKnownLabels(table, labels);
    Scaler scaler = fitScaler(table, scaling);
    // Counted before the labels are moved into the model, as the vector cannot be relied on
    // afterwards.
    const int classCount = static_cast<int>(labels.size());
    return Model{std::move(labels), std::move(scaler), Classifier(table.features, classCount, voters, params),
                 table.columns};
}

// Row and network are stored from 0 and the pass from 1: row 11, pass 2, voter 0 reads "data row
// 12 (pass 2, network 1)".
std::string nodeCapMessage(const NodeSlotsExhausted& stop, const std::string& dataPath) {
    return dataPath + ": training stopped at data row " + std::to_string(stop.row + 1) + " (pass " +
           std::to_string(stop.pass) + ", network " + std::to_string(stop.voter + 1) + "), which needs a new node: " +
           "the network has committed " + std::to_string(stop.nodes) +
           " nodes, its cap; raise --max-nodes or lower --rhobar";
}

// failure must not be null. Other exceptions match no handler and go on unchanged.
void rethrowInToolWords(const std::exception_ptr& failure, const std::string& dataPath) {
    try {
        std::rethrow_exception(failure);
    } catch (const NodeSlotsExhausted& stop) {
        throw DataError(nodeCapMessage(stop, dataPath));
    }
}

double trainModel(Model& model, const Table& table, const std::vector<int>& classes, const TrainPlan& plan,
                  int threads, bool quiet) {
    const std::vector<float> features = scaleTable(model.scaler, table);
    // Started after the scaling, which the returned seconds therefore leave out.
    const auto start = std::chrono::steady_clock::now();
    const auto passes = static_cast<std::size_t>(plan.epochs) * static_cast<std::size_t>(model.classifier.voters());
    Progress progress("train", table.rows() * passes, quiet);
    try {
        trainClassifier(model.classifier, features.data(), classes.data(), allRows(table.rows()), plan, threads,
                        progress);
    } catch (const NodeSlotsExhausted& stop) {
        throw DataError(nodeCapMessage(stop, table.path));
    }
    return secondsSince(start);
}

}  // namespace cli
