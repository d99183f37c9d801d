// artmap train DATA -o MODEL: trains on every row of DATA and saves the model; with --init,
// continues the training of a saved model.
#include <model/classes.h>
#include <model/errors.h>
#include <readers/dataset.h>
#include <readers/table_scaling.h>

#include <iostream>
#include <memory>
#include <optional>

#include "commands.h"
#include "data_warnings.h"
#include "layers.h"
#include "model_training.h"
#include "options.h"
#include "output/files.h"
#include "output/report.h"
#include "resume.h"

namespace cli {

namespace {

// Carries the options of one run from parsing to training: addTrainCommand binds the parser to
// these fields, and its callback hands the filled object to runTrain. There the model comes either
// fresh from newModel or from a saved one through widened; it is then trained in place, saved and
// summed up on standard output. The values set here are what a run gets when an option is not
// given.
struct TrainCommand {
    std::string dataPath;
    std::string modelPath;
    // Empty means that no saved model is continued.
    std::string initPath;
    DataOptions data;
    TrainOptions train;
    int threads = 0;
    bool quiet = false;
};

// The saved model with the table's new labels added as classes; classes gets each row's class.
Model widened(Model model, const Table& table, std::vector<int>& classes) {
    // Stops before the model is changed, since each training row needs a class.
    if (!table.labelled()) throw DataError(table.path + ": no label column to train on");
    const std::vector<std::string> labels = widenedLabels(model.labels, sortedLabels(table));
    // The model is touched only if the list grew: with saved labels a, b, c and a table holding
    // just a and b, it stays as it is.
    if (labels.size() > model.labels.size()) addClasses(model, labels);
    // Has to follow addClasses: rows are encoded against model.labels, which must already hold the
    // table's new labels.
    classes = encodeKnownLabels(table, model.labels);
    return model;
}

void runTrain(const TrainCommand& command) {
    // Comes before any reading or training, so a clash of paths costs no work.
    refuseOutputsOverInputs({command.dataPath, command.initPath}, {command.modelPath});
    // Goes to newModel only; a resumed model keeps its own parameters.
    const Params params = command.train.params();
    std::optional<Model> saved;
    if (!command.initPath.empty()) {
        if (!command.data.choice.empty())
            throw UsageError("--features and --ignore cannot be given with --init: the model keeps its columns");
        saved.emplace(loadModel(command.initPath));
        checkResumeOptions(*saved, command.initPath, command.train);
    }
    // A saved model's data is read by its columns, as test reads it.
    const Table table = readTable(command.dataPath, saved ? command.data.readOptions(saved->classifier.features(),
                                                                                     saved->columns, command.initPath)
                                                          : command.data.readOptions());
    if (saved) noteIgnoredColumns(std::cerr, table, command.initPath);
    std::vector<int> classes;
    // Built before the saved model is moved from, so it gives the node and class counts as loaded,
    // not those after new labels and training.
    std::string resumed;
    if (saved)
        resumed = command.initPath + " (" + std::to_string(saved->classifier.committedNodes()) + " nodes, " +
                  counted(saved->labels.size(), "class", "classes") + ")";
    // Both branches also fill classes. After the move, saved still has a value, so later tests of
    // it tell whether the run resumed, but its contents must no longer be used.
    Model model = saved ? widened(std::move(*saved), table, classes)
                        : newModel(table, classes, params, command.train.voters, command.train.scaling());
    // Warnings only for data that passes every check, so that a fault is the last line printed.
    if (!model.scaler.enabled()) scaleTable(model.scaler, table);
    warnOfReading(std::cerr, table);
    if (saved) warnClipped(std::cerr, table, model.scaler, command.initPath);
    warnConstantFeatures(std::cerr, table);
    // The last argument is the fold count, as tune passes it; plain training has no folds.
    warnClassCounts(std::cerr, table, classes, model.labels, 0);
    const double seconds = trainModel(model, table, classes, command.train.plan(), command.threads, command.quiet);
    // Saving comes before the summary, so "Saved" is printed only once saveModel has returned.
    saveModel(command.modelPath, model);

    std::cout << "Rows = " << table.rows() << '\n'
              << "Features = " << table.features << '\n'
              << "Classes = " << model.labels.size() << '\n'
              << "Model = " << artmap::modelName(model.classifier.network(0).getNetworkType()) << '\n';
    if (saved) std::cout << "Resumed = " << resumed << '\n';
    std::cout << "Committed nodes = " << model.classifier.committedNodes() << '\n'
              << "Train time = " << duration(seconds) << '\n'
              << "Saved " << command.modelPath << '\n';
}

}  // namespace

// The callback captures the shared pointer by value, which keeps the options object alive after
// this function returns; the parser writes into it later.
void addTrainCommand(CLI::App& app) {
    auto command = std::make_shared<TrainCommand>();
    CLI::App* train = addCommand(app, "train", "Train a model on DATA and save it to MODEL");
    addQuiet(*train, command->quiet);
    train
        ->add_option("DATA", command->dataPath,
                     "Training data (CSV or LIBSVM, possibly gzip-compressed; - for standard input)")
        ->required();
    train->add_option("-o,--output", command->modelPath, "Model file to write")->required()->type_name("MODEL");
    train->add_option("--init", command->initPath,
                      "Continue training this saved model on DATA: its own model, parameters, voters and "
                      "scaling (values outside its ranges are clipped); labels it lacks become new classes")
        ->type_name("MODEL");
    addTrainOptions(*train, command->train);
    addThreads(*train, command->threads, "Voters trained at once");
    addDataOptions(*train, command->data);
    addTrainingDataOptions(*train, command->data);
    train->callback([command] { runTrain(*command); });
}

}  // namespace cli
