// artmap tune DATA: stratified cross-validation of every model, vigilance and choice
// parameter in a grid, best first; with -o, the best setting trained on all rows and saved.
#include <model/errors.h>
#include <model/numbers.h>
#include <model/parameters.h>
#include <model/scaling.h>
#include <readers/table_scaling.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "commands.h"
#include "cross_validation.h"
#include "data_warnings.h"
#include "layers.h"
#include "model_training.h"
#include "option_checks.h"
#include "options.h"
#include "output/report.h"

namespace cli {

namespace {

struct TuneCommand {
    std::string dataPath;
    std::string models = "fuzzy,default,ic,distrib";
    std::string rhobars = "0,0.5,0.7,0.8,0.9,0.95";
    std::string alphas = formatFloat(numericParameter("Alpha").defaultValue);
    int folds = 5;
    TrainOptions train;  // passes, shuffling, voters and scaling only
    VotingOption voting;
    DataOptions data;
    int threads = 0;
    std::string modelPath;
    std::string format = "text";
    bool quiet = false;
};

// One point of the grid.
struct Cell {
    std::string model;
    float rhobar;
    float alpha;
    Params params() const {
        return {{"Model", model}, {"RhoBar", formatFloat(rhobar)}, {"Alpha", formatFloat(alpha)}};
    }
};

// A cell's cross-validation.
struct Score {
    std::size_t cell;  // its place in the grid
    Outcome pooled;    // every fold's test rows
    std::vector<double> foldAccuracy;
    long nodes = 0;          // summed over folds and voters
    double nodesPerNetwork;  // the mean
    double seconds = 0;      // training and testing, summed over folds and voters
};

// The items of a comma list; a UsageError names the option and the text when one is empty.
std::vector<std::string> items(const std::string& option, const std::string& text) {
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        list.emplace_back(trim(std::string_view(text).substr(start, comma - start)));
        if (list.back().empty()) throw UsageError(option + ": an empty item in the list (" + text + ")");
        if (comma == std::string::npos) return list;
        start = comma + 1;
    }
}

std::vector<std::string> modelList(const std::string& text) {
    std::vector<std::string> models;
    for (const std::string& item : items("--models", text)) {
        std::string known;
        for (int type = artmap::FUZZY; type <= artmap::DISTRIB; ++type)
            if (namesMatch(item, artmap::modelName(static_cast<artmap::RunModeType>(type))))
                known = artmap::modelName(static_cast<artmap::RunModeType>(type));
        if (known.empty())
            throw UsageError("--models: unknown model (" + item + "); the models are fuzzy, default, ic and distrib");
        models.push_back(known);
    }
    return models;
}

// The values of a comma list for the parameter of that option (--rhobar, --alpha), each a
// number in the parameter's range.
std::vector<float> numberList(const std::string& option, const std::string& text) {
    const NumericParameter* parameter = std::find_if(std::begin(kNumericParameters), std::end(kNumericParameters),
                                                     [&](const NumericParameter& p) { return p.flag == option; });
    std::vector<float> numbers;
    for (const std::string& item : items(option, text)) {
        float value = 0;
        const std::string fault = realFault(item, parameter->range, value);
        if (!fault.empty()) throw UsageError(option + ": " + fault);
        numbers.push_back(value);
    }
    return numbers;
}

std::vector<Cell> grid(const TuneCommand& command) {
    const std::vector<std::string> models = modelList(command.models);
    const std::vector<float> rhobars = numberList("--rhobar", command.rhobars);
    const std::vector<float> alphas = numberList("--alpha", command.alphas);
    std::vector<Cell> cells;
    for (const std::string& model : models)
        for (const float rhobar : rhobars)
            for (const float alpha : alphas) cells.push_back(Cell{model, rhobar, alpha});
    return cells;
}

// The scores of every cell, best first: more rows right, then fewer nodes, then the earlier cell.
std::vector<Score> rank(const std::vector<std::vector<FoldResult>>& results, int classCount, int voters) {
    std::vector<Score> scores;
    for (std::size_t c = 0; c < results.size(); ++c) {
        Score score{c, Outcome(classCount), {}, 0, 0, 0};
        for (const FoldResult& fold : results[c]) {
            score.pooled.add(fold.outcome);
            score.foldAccuracy.push_back(fold.outcome.accuracy());
            score.nodes += fold.nodes;
            score.seconds += fold.trainSeconds + fold.testSeconds;
        }
        score.nodesPerNetwork = double(score.nodes) / double(results[c].size() * static_cast<std::size_t>(voters));
        scores.push_back(std::move(score));
    }
    std::sort(scores.begin(), scores.end(), [](const Score& a, const Score& b) {
        if (a.pooled.correct() != b.pooled.correct()) return a.pooled.correct() > b.pooled.correct();
        if (a.nodes != b.nodes) return a.nodes < b.nodes;
        return a.cell < b.cell;
    });
    return scores;
}

std::string nodesText(double nodes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", nodes);
    return text;
}

void printText(const TuneCommand& command, const Table& table, std::size_t classCount, const std::vector<Cell>& cells,
               const std::vector<Score>& scores) {
    std::cout << "Data = " << table.path << " (" << counted(table.rows(), "row") << ", "
              << counted(static_cast<std::size_t>(table.features), "feature") << ", "
              << counted(classCount, "class", "classes") << ")\n"
              << "Grid = " << counted(cells.size(), "setting") << ": models " << command.models << "; rhobar "
              << command.rhobars << "; alpha " << command.alphas << '\n'
              << "Evaluation = " << command.folds << "-fold stratified cross-validation, "
              << counted(static_cast<std::size_t>(command.train.voters), "voter") << ", "
              << counted(static_cast<std::size_t>(command.train.epochs), "epoch") << '\n';
    std::printf("%-8s %7s %8s %9s %7s %8s %10s\n", "model", "rhobar", "alpha", "accuracy", "sd", "nodes", "time");
    for (const Score& score : scores) {
        const Cell& cell = cells[score.cell];
        std::printf("%-8s %7s %8s %9s %7s %8s %10s\n", cell.model.c_str(), formatFloat(cell.rhobar).c_str(),
                    formatFloat(cell.alpha).c_str(), percent(score.pooled.accuracy()).c_str(),
                    percent(standardDeviation(score.foldAccuracy)).c_str(), nodesText(score.nodesPerNetwork).c_str(),
                    duration(score.seconds).c_str());
    }
    std::fflush(stdout);
    const Score& best = scores.front();
    const Cell& cell = cells[best.cell];
    std::cout << "Best = " << cell.model << ", rhobar " << formatFloat(cell.rhobar) << ", alpha "
              << formatFloat(cell.alpha) << ": accuracy " << percent(best.pooled.accuracy()) << " ("
              << best.pooled.correct() << "/" << best.pooled.total() << "), sd "
              << percent(standardDeviation(best.foldAccuracy)) << ", " << nodesText(best.nodesPerNetwork)
              << " nodes per network\n";
}

void writeScore(JsonWriter& json, const Cell& cell, const Score& score) {
    json.field("model", cell.model)
        .field("rhobar", cell.rhobar)
        .field("alpha", cell.alpha)
        .field("accuracy", score.pooled.accuracy())
        .field("accuracy_sd", standardDeviation(score.foldAccuracy))
        .field("nodes", score.nodesPerNetwork);
}

void printJson(const TuneCommand& command, const std::vector<Cell>& cells, const std::vector<Score>& scores) {
    JsonWriter json(std::cout);
    json.beginObject().key("best").beginObject();
    writeScore(json, cells[scores.front().cell], scores.front());
    json.endObject().key("grid").beginArray();
    for (const Score& score : scores) {
        json.beginObject();
        writeScore(json, cells[score.cell], score);
        json.field("seconds", score.seconds).endObject();
    }
    json.endArray()
        .field("folds", command.folds)
        .field("voters", command.train.voters)
        .field("epochs", command.train.epochs)
        .endObject();
}

void runTune(const TuneCommand& command) {
    const std::vector<Cell> cells = grid(command);
    const Table table = readTable(command.dataPath, command.data.readOptions());
    const std::vector<std::string> labels = sortedLabels(table);
    const std::vector<int> classes = encodeKnownLabels(table, labels);
    const int classCount = static_cast<int>(labels.size());
    std::optional<std::uint32_t> seed;
    if (command.train.shuffle->count()) seed = command.train.seed;
    const std::vector<Split> splits = stratifiedFolds(classes, classCount, command.folds, seed);
    // Warnings only for data that passes every check, so that a fault is the last line printed.
    if (command.train.scaling() == Scaling::none) scaleTable(Scaler::none(table.features), table);
    warnConstantFeatures(std::cerr, table);
    warnClassCounts(std::cerr, table, classes, labels, command.folds);

    CrossValidationPlan plan = crossValidationPlan(command.train, command.threads);
    plan.voting = command.voting.rule();
    std::vector<Params> settings;
    for (const Cell& cell : cells) settings.push_back(cell.params());
    std::vector<Score> scores;
    {
        Progress progress("tune", trainingWork(splits, settings.size(), plan), command.quiet);
        scores = rank(crossValidate(table, classes, classCount, splits, settings, plan, progress), classCount,
                      plan.voters);
    }
    if (command.format == "json")
        printJson(command, cells, scores);
    else
        printText(command, table, labels.size(), cells, scores);
    if (command.modelPath.empty()) return;

    std::vector<int> modelClasses;
    Model model =
        newModel(table, modelClasses, cells[scores.front().cell].params(), plan.voters, command.train.scaling());
    trainModel(model, table, modelClasses, plan.train, command.threads, command.quiet);
    saveModel(command.modelPath, model);
    if (command.format != "json") std::cout << "Saved " << command.modelPath << '\n';
}

}  // namespace

void addTuneCommand(CLI::App& app) {
    auto command = std::make_shared<TuneCommand>();
    CLI::App* tune = addCommand(app, "tune",
                                "Cross-validate every setting of a grid of models, vigilances and choice "
                                "parameters on DATA and list them best first: most rows right, then fewest "
                                "nodes, then the earlier setting (models vary slowest, alpha fastest)");
    addQuiet(*tune, command->quiet);
    tune->add_option("DATA", command->dataPath, "Labelled data (CSV or LIBSVM)")->required();
    tune->add_option("--models", command->models, withDefault("Network models, a comma list", command->models))
        ->type_name("LIST");
    tune->add_option("--rhobar", command->rhobars,
                     withDefault("Baseline vigilances of training, a comma list of values in [0, 1]",
                                 command->rhobars))
        ->type_name("LIST");
    tune->add_option("--alpha", command->alphas,
                     withDefault("Choice parameters, a comma list of values above 0", command->alphas))
        ->type_name("LIST");
    tune->add_option("--folds", command->folds,
                     withDefault("Stratified cross-validation with K folds, K from 2, the same folds for every "
                                 "setting",
                                 command->folds))
        ->type_name("K")
        ->transform(wholeNumber(2, 1000000));
    addPlanOptions(*tune, command->train);
    addVoting(*tune, command->voting);
    tune->add_option("-o,--output", command->modelPath,
                     "Train the best setting on every row of DATA and save the model to MODEL")
        ->type_name("MODEL");
    addOutputFormat(*tune, command->format);
    addThreads(*tune, command->threads, "Networks of the settings, folds and voters trained at once");
    addDataOptions(*tune, command->data);
    addColumnChoice(*tune, command->data);
    tune->footer(
        "Accuracy is the share of all rows predicted right by the networks that did not train on them, as "
        "'artmap eval' gives it; sd is the standard deviation of the folds' accuracies; nodes are committed "
        "nodes per network; time is the training and testing time summed over folds and voters (\"seconds\" "
        "in JSON).\n" +
        tune->get_footer());
    tune->callback([command] { runTune(*command); });
}

}  // namespace cli
