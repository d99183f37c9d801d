// artmap eval DATA: stratified cross-validation, or one stratified split, of a model on DATA.
#include <model/errors.h>
#include <model/parameters.h>
#include <model/scaling.h>
#include <readers/table_scaling.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "commands.h"
#include "cross_validation.h"
#include "data_warnings.h"
#include "layers.h"
#include "model_training.h"
#include "option_checks.h"
#include "options.h"
#include "output/files.h"
#include "output/prediction_files.h"
#include "output/report.h"
#include "splits.h"

namespace cli {

namespace {

// Measures how well a model setting generalises by training on part of DATA and testing on the
// rest, then prints the pooled scores as text or JSON. addEvalCommand binds the options to one
// EvalCommand and runs runEval once the line is parsed. runEval turns the table into class numbers
// and splits, evaluate trains and merges the splits into one Evaluation, and printText or
// printJson reports it. Whether --test-fraction was given decides between folds and a single
// split, and runEval, evaluationName and printJson each ask that option directly. Outputs,
// parameters and data are checked before training starts.
struct EvalCommand {
    std::string dataPath;
    DataOptions data;
    TrainOptions train;
    VotingOption voting;
    int folds = 5;
    double testFraction = 0;
    // Null until addEvalCommand registers the option. Its count(), not the value of testFraction,
    // tells a single split from folds.
    CLI::Option* fractionOption = nullptr;
    std::string predictionsPath;
    std::string noAnswerLabel = kNoAnswerLabel;
    std::string format = "text";
    int threads = 0;
    bool quiet = false;
};

// The results of every split, pooled.
struct Evaluation {
    // Every row starts as kNoAnswer, so a row that no split tests still has a defined value in
    // predicted.
    Evaluation(int classes, std::size_t rows) : pooled(classes), predicted(rows, kNoAnswer) {}
    Outcome pooled;
    std::vector<int> predicted;  // each tested row's prediction by the split that tested it
    std::vector<double> foldAccuracy;
    double nodesPerNetwork = 0;  // summed over splits, then the mean
    double trainSeconds = 0;
    double testSeconds = 0;
    // Summed over the splits, so a row counts once for each split that trains on it: 5 folds of
    // 150 rows train on 120 each and give 600.
    std::size_t trainedRows = 0;
    std::string model;
};

// Trains and tests the one setting on every split and merges the results. classes holds one class
// number per table row, and splits must not be empty, since the node count is divided by their
// number. A failure in any fold throws, so no partial Evaluation is returned.
Evaluation evaluate(const EvalCommand& command, const Table& table, const std::vector<int>& classes, int classCount,
                    const std::vector<Split>& splits) {
    const Setting setting = settingOf(command.train);
    CrossValidationPlan plan = crossValidationPlan(command.train, command.threads);
    plan.voting = command.voting.rule();
    Evaluation result(classCount, table.rows());
    result.model = modelOf(setting.params);
    std::vector<FoldResult> folds;
    {
        Progress progress("eval", trainingWork(splits, {setting}), command.quiet);
        // One setting goes in, so element 0 of the result holds its folds; they are read below in
        // the order of splits.
        folds = std::move(crossValidate(table, classes, classCount, splits, {setting}, plan, progress)[0]);
    }
    // Failures are looked for in every fold before any is merged; the first in split order is the
    // one thrown, with the table's path to go with it.
    for (const FoldResult& fold : folds)
        if (fold.failure) rethrowInToolWords(fold.failure, table.path);
    for (std::size_t f = 0; f < splits.size(); ++f) {
        const FoldResult& fold = folds[f];
        // decisions[n] answers the n-th test row of its split, so the split's own list maps it
        // back to a row of the table: test = {4, 9} puts decisions[1] at predicted[9].
        for (std::size_t n = 0; n < fold.decisions.size(); ++n) result.predicted[splits[f].test[n]] = fold.decisions[n];
        result.pooled.add(fold.outcome);
        result.foldAccuracy.push_back(fold.outcome.accuracy());
        // fold.nodes counts the nodes of all voters together: 30 nodes from 5 voters add 6. The
        // cast keeps a fraction, such as 32 / 5 = 6.4.
        result.nodesPerNetwork += double(fold.nodes) / setting.voters;
        result.trainSeconds += fold.trainSeconds;
        result.testSeconds += fold.testSeconds;
        result.trainedRows += splits[f].train.size();
    }
    result.nodesPerNetwork /= double(splits.size());
    return result;
}

std::string evaluationName(const EvalCommand& command, const std::vector<Split>& splits) {
    if (command.fractionOption->count())
        return "stratified split, " + counted(splits[0].test.size(), "row") + " for testing";
    return std::to_string(command.folds) + "-fold stratified cross-validation";
}

void printText(std::ostream& out, const EvalCommand& command, const Table& table,
               const std::vector<std::string>& labels, const std::vector<Split>& splits, const Evaluation& result) {
    const std::size_t tested = static_cast<std::size_t>(result.pooled.total());
    out << "Data = " << table.path << " (" << counted(table.rows(), "row") << ", "
        << counted(static_cast<std::size_t>(table.features), "feature") << ", "
        << counted(labels.size(), "class", "classes") << ")\n"
        << "Model = " << result.model << ", " << counted(static_cast<std::size_t>(command.train.voters), "voter")
        << (command.train.voters > 1 ? ", " + command.voting.name + " voting" : "") << ", "
        << counted(static_cast<std::size_t>(command.train.epochs), "epoch") << '\n'
        << "Evaluation = " << evaluationName(command, splits) << '\n'
        << accuracyLine(result.pooled) << '\n';
    if (splits.size() > 1)
        out << "Fold accuracy = " << percent(mean(result.foldAccuracy)) << " mean, "
            << percent(standardDeviation(result.foldAccuracy)) << " standard deviation\n";
    char nodes[32];
    std::snprintf(nodes, sizeof nodes, "%.1f", result.nodesPerNetwork);
    // The two times divide by different counts: training by the rows summed over the splits,
    // testing by the pooled total. With 5 folds of 150 rows that is 600 and 150.
    out << "No answer = " << result.pooled.noAnswer() << '\n'
        << "Committed nodes = " << nodes << " per network\n"
        << "Train time = " << duration(result.trainSeconds / double(result.trainedRows)) << "/row\n"
        << "Test time = " << duration(result.testSeconds / double(tested)) << "/row\n";
    printConfusion(out, result.pooled, labels);
}

// Unlike printText, it writes the mean and deviation for a single split too, where fold_accuracy
// has one element, and gives times as plain seconds.
void printJson(std::ostream& out, const EvalCommand& command, const Table& table,
               const std::vector<std::string>& labels, const Evaluation& result) {
    JsonWriter json(out);
    json.beginObject()
        .field("data", table.path)
        .field("rows", static_cast<long>(table.rows()))
        .field("features", table.features)
        .field("classes", static_cast<long>(labels.size()));
    writeLabels(json, labels);
    json.field("model", result.model)
        .field("voters", command.train.voters)
        .field("voting", command.voting.name)
        .field("epochs", command.train.epochs);
    if (command.fractionOption->count())
        json.field("test_fraction", command.testFraction);
    else
        json.field("folds", command.folds);
    json.field("accuracy", result.pooled.accuracy())
        .field("correct", result.pooled.correct())
        .field("tested", result.pooled.total())
        .field("no_answer", result.pooled.noAnswer());
    json.key("fold_accuracy").beginArray();
    for (const double accuracy : result.foldAccuracy) json.value(accuracy);
    json.endArray();
    json.field("accuracy_mean", mean(result.foldAccuracy))
        .field("accuracy_sd", standardDeviation(result.foldAccuracy))
        .field("committed_nodes_per_network", result.nodesPerNetwork)
        .field("train_seconds_per_row", result.trainSeconds / double(result.trainedRows))
        .field("test_seconds_per_row", result.testSeconds / double(result.pooled.total()));
    writeConfusion(json, result.pooled);
    json.endObject();
}

void runEval(const EvalCommand& command) {
    refuseOutputsOverInputs({command.dataPath}, {command.predictionsPath});
    command.train.params();  // a refused value fails before the data is read
    const Table table = readTable(command.dataPath, command.data.readOptions());
    const std::vector<std::string> labels = sortedLabels(table);
    if (!command.predictionsPath.empty()) checkNoAnswerLabel(command.noAnswerLabel, labels, table.path);
    const std::vector<int> classes = encodeKnownLabels(table, labels);
    const int classCount = static_cast<int>(labels.size());
    const bool folded = command.fractionOption->count() == 0;
    std::optional<std::uint32_t> seed;
    // Stays empty without --shuffle, and the folds are then dealt in file order; train.seed alone
    // does not turn shuffling on.
    if (command.train.shuffle->count()) seed = command.train.seed;
    const std::vector<Split> splits =
        folded ? stratifiedFolds(classes, classCount, command.folds, seed)
               : std::vector<Split>{stratifiedSplit(classes, classCount, command.testFraction, seed)};
    // Warnings only for data that passes every check, so that a fault is the last line printed.
    if (command.train.scaling() == Scaling::none) scaleTable(Scaler::none(table.features), table);
    warnOfReading(std::cerr, table);
    warnConstantFeatures(std::cerr, table);
    warnClassCounts(std::cerr, table, classes, labels, folded ? command.folds : 0);
    const Evaluation result = evaluate(command, table, classes, classCount, splits);
    if (!command.predictionsPath.empty()) writePredictions(command.predictionsPath, result.predicted, labels, command.noAnswerLabel);
    // Predictions on standard output push the results to standard error.
    std::ostream& out = command.predictionsPath == "-" ? std::cerr : std::cout;
    if (command.format == "json")
        printJson(out, command, table, labels, result);
    else
        printText(out, command, table, labels, splits, result);
}

}  // namespace

void addEvalCommand(CLI::App& app) {
    // Shared with the callback, which keeps the struct alive after this function returns; the
    // options hold references into it and fill it during parsing.
    auto command = std::make_shared<EvalCommand>();
    CLI::App* eval = addCommand(app, "eval", "Cross-validate a model on DATA, or test it on a stratified split");
    addQuiet(*eval, command->quiet);
    eval->add_option("DATA", command->dataPath,
                     "Labelled data (CSV or LIBSVM, possibly gzip-compressed; - for standard input)")
        ->required();
    auto* folds = eval->add_option("--folds", command->folds,
                                   withDefault("Stratified cross-validation with K folds, K from 2; each class's "
                                               "rows are dealt to the folds in turn, in file order or shuffled by "
                                               "--shuffle",
                                               command->folds))
                      ->type_name("K")
                      ->transform(wholeNumber(2, 1000000));
    // Both ends of the interval are excluded: 0 would leave nothing to test and 1 nothing to train
    // on.
    command->fractionOption = eval->add_option("--test-fraction", command->testFraction,
                                               "Instead of folds, test on this share (more than 0, less than 1) of "
                                               "each class's rows, spread evenly through them")
                                  ->type_name("F")
                                  ->transform(realNumber(Interval{0, false, 1, false}));
    // With both options refused together, fractionOption alone can settle the mode.
    folds->excludes(command->fractionOption);
    // Excluded with --test-fraction because a single split tests only a share of the rows; the
    // others would be written as if they had no answer.
    eval->add_option("--predictions", command->predictionsPath,
                     "Write every row's out-of-fold prediction to FILE, one label per line in the rows' order "
                     "(--no-answer-label for a row with no answer; rows left out by --missing drop have no line); "
                     "- for standard output, which moves the results to standard error")
        ->type_name("FILE")
        ->excludes(command->fractionOption);
    addNoAnswerLabel(*eval, command->noAnswerLabel);
    addTrainOptions(*eval, command->train);
    addVoting(*eval, command->voting);
    addOutputFormat(*eval, command->format);
    addThreads(*eval, command->threads, "Networks of the folds and voters trained at once");
    addDataOptions(*eval, command->data);
    addTrainingDataOptions(*eval, command->data);
    eval->callback([command] { runEval(*command); });
}

}  // namespace cli
