// artmap train DATA -o MODEL: trains on every row of DATA and saves the model.
#include <chrono>
#include <iostream>
#include <memory>

#include "commands.h"
#include "dataset.h"
#include "files.h"
#include "model_file.h"
#include "options.h"
#include "report.h"

namespace cli {

namespace {

struct TrainCommand {
    std::string dataPath;
    std::string modelPath;
    DataOptions data;
    TrainOptions train;
    bool quiet = false;
};

void runTrain(const TrainCommand& command) {
    // Comes first, so that a clash between the two paths ends the command before the long work and
    // before saveModel writes.
    refuseOutputsOverInputs({command.dataPath}, {command.modelPath});
    const Params params = command.train.params();
    const Table table = readTable(command.dataPath, command.data.readOptions());
    // The position of a label in this list is its class number. The model keeps the list, so that
    // later commands number the labels the same way.
    const std::vector<std::string> labels = sortedLabels(table);
    const std::vector<int> classes = encodeKnownLabels(table, labels);
    Scaler scaler = command.train.noScale ? Scaler::none(table.features) : Scaler::fit(table);
    // Must come before the scaler is moved into the model below; after that the local one is no
    // longer usable.
    const std::vector<float> features = scaler.apply(table);
    Model model{labels, std::move(scaler),
                Classifier(table.features, static_cast<int>(labels.size()), command.train.voters, params)};

    const TrainPlan plan = command.train.plan();
    const auto start = std::chrono::steady_clock::now();
    {
        // One unit per row, epoch and voter: 150 rows, 2 epochs and 3 voters make 900. The
        // enclosing block destroys the display before the report is printed.
        Progress progress("train", table.rows() * static_cast<std::size_t>(plan.epochs * command.train.voters),
                          command.quiet);
        trainClassifier(model.classifier, features, classes, allRows(table.rows()), plan, progress);
    }
    // Read before saving, so the reported time leaves out the reading and scaling of the data and
    // the writing of the model.
    const double seconds = secondsSince(start);
    saveModel(command.modelPath, model);

    // Printed after saveModel has returned, so a save that throws leaves no "Saved" line. Network
    // 0 can name the model for all voters because each was given the same params.
    std::cout << "Rows = " << table.rows() << '\n'
              << "Features = " << table.features << '\n'
              << "Classes = " << labels.size() << '\n'
              << "Model = " << artmap::modelName(model.classifier.network(0).getNetworkType()) << '\n'
              << "Committed nodes = " << model.classifier.committedNodes() << '\n'
              << "Train time = " << duration(seconds) << '\n'
              << "Saved " << command.modelPath << '\n';
}

}  // namespace

void addTrainCommand(CLI::App& app) {
    // Shared with the callback, because the options write into this object during parsing, when
    // this function's own pointer is gone.
    auto command = std::make_shared<TrainCommand>();
    CLI::App* train = addCommand(app, "train", "Train a model on DATA and save it to MODEL");
    addQuiet(*train, command->quiet);
    train->add_option("DATA", command->dataPath, "Training data (CSV or LIBSVM)")->required();
    train->add_option("-o,--output", command->modelPath, "Model file to write")->required()->type_name("MODEL");
    addTrainOptions(*train, command->train);
    addDataOptions(*train, command->data);
    train->callback([command] { runTrain(*command); });
}

}  // namespace cli
