// artmap tune DATA: stratified cross-validation of every scaling, voter count, pass count, model,
// vigilance, choice parameter, learning rate and match tracking offset in a grid, best first;
// with -o, the best setting trained on all rows and saved.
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
#include "tune_grid.h"

namespace cli {

namespace {

// Carries the options of one run from parsing to the search: addTuneCommand binds the parser to
// these fields, and its callback calls runTune. That expands the comma lists into a grid of cells,
// cross-validates them all on the same folds, ranks the scores and prints them as text or JSON. A
// score names its cell by index, so the printing functions need both vectors. With a model path,
// the winning cell is then trained on the whole table and saved.
struct TuneCommand {
    std::string dataPath;
    // Filled by position, so the order must match the members of GridLists. With these defaults
    // the grid has 4 models by 6 vigilances, 24 settings, as the other lists hold one value each.
    GridLists lists{scalingName(Scaling::minMax),
                    "1",
                    "1",
                    "fuzzy,default,ic,distrib",
                    "0,0.5,0.7,0.8,0.9,0.95",
                    formatFloat(numericParameter("Alpha").defaultValue),
                    formatFloat(numericParameter("Beta").defaultValue),
                    formatFloat(numericParameter("Eps").defaultValue)};
    bool noScale = false;
    std::uint32_t seed = 0;
    // Kept to ask whether --shuffle was given; seed cannot tell, because 0 is also a valid seed.
    CLI::Option* shuffle = nullptr;
    std::string metric = metricName(Metric::accuracy);
    // 0 stands for no limit; the option itself accepts only positive numbers.
    double maxSeconds = 0;
    int maxNodes = 0;
    int folds = 5;
    VotingOption voting;
    DataOptions data;
    int threads = 0;
    // Empty means that the run ends after the report, with no final model.
    std::string modelPath;
    std::string format = "text";
    bool quiet = false;
};

// Keeps one decimal because the count is a mean over networks: 12.34 becomes "12.3".
std::string nodesText(double nodes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", nodes);
    return text;
}

// For counts of zero or more: the cast would turn -1 into a huge number.
std::string countText(int count, const char* one) { return counted(static_cast<std::size_t>(count), one); }

// The axes a text table shows: those of more than one value.
struct Shown {
    // Model, rhobar and alpha have no flag, as their columns are always printed. With --beta 0.5,1
    // beta becomes true and gets a column; with a single value it stays false.
    bool beta, eps, scale, voters, epochs;
    explicit Shown(const Axes& axes)
        : beta(axes.betas.size() > 1),
          eps(axes.epss.size() > 1),
          scale(axes.scales.size() > 1),
          voters(axes.voters.size() > 1),
          epochs(axes.epochs.size() > 1) {}
};

// The text columns of a cell's axes beyond model, rhobar and alpha.
std::string extraColumns(const Shown& shown, const Cell* cell) {
    // A null cell asks for the heading row. Headings and values thus pass through the same widths,
    // which keeps the columns aligned.
    std::string text;
    char column[32];
    // The width argument is a whole printf format with its leading space, taking one string. The
    // buffer is reused on each call and holds 31 characters; anything longer is cut.
    auto add = [&](bool on, const char* width, const std::string& heading, const std::string& value) {
        if (!on) return;
        std::snprintf(column, sizeof column, width, (cell ? value : heading).c_str());
        text += column;
    };
    // The arguments are evaluated before add looks at its flag, so each one tests cell itself.
    // Without that, the heading row would dereference null even for a column that is switched off.
    add(shown.beta, " %7s", "beta", cell ? formatFloat(cell->beta) : "");
    add(shown.eps, " %8s", "eps", cell ? formatFloat(cell->eps) : "");
    add(shown.scale, " %-8s", "scale", cell ? scalingName(cell->scale) : "");
    add(shown.voters, " %6s", "voters", cell ? std::to_string(cell->voters) : "");
    add(shown.epochs, " %6s", "epochs", cell ? std::to_string(cell->epochs) : "");
    return text;
}

// The cell's name after its model: "rhobar 0.8, alpha 0.01", then each axis of more than one value.
std::string cellName(const Shown& shown, const Cell& cell) {
    std::string name = cell.model + ", rhobar " + formatFloat(cell.rhobar) + ", alpha " + formatFloat(cell.alpha);
    if (shown.beta) name += ", beta " + formatFloat(cell.beta);
    if (shown.eps) name += ", eps " + formatFloat(cell.eps);
    if (shown.scale) name += ", scale " + std::string(scalingName(cell.scale));
    if (shown.voters) name += ", " + countText(cell.voters, "voter");
    if (shown.epochs) name += ", " + countText(cell.epochs, "epoch");
    return name;
}

// Expects scores ranked best first with a finished one in front: the closing lines read its
// figures without a check. runTune throws before coming here when no setting finished.
void printText(const TuneCommand& command, const Table& table, std::size_t classCount, const Axes& axes,
               const std::vector<Cell>& cells, const std::vector<Score>& scores, Metric metric) {
    const Shown shown(axes);
    // Accuracy always has its own column, so a further one is needed only for another metric.
    const bool chosen = metric != Metric::accuracy;
    std::cout << "Data = " << table.path << " (" << counted(table.rows(), "row") << ", "
              << counted(static_cast<std::size_t>(table.features), "feature") << ", "
              << counted(classCount, "class", "classes") << ")\n"
              << "Grid = " << counted(cells.size(), "setting") << ": models " << command.lists.models << "; rhobar "
              << command.lists.rhobars << "; alpha " << command.lists.alphas;
    if (shown.beta) std::cout << "; beta " << command.lists.betas;
    if (shown.eps) std::cout << "; eps " << command.lists.epss;
    if (shown.scale) std::cout << "; scale " << command.lists.scales;
    if (shown.voters) std::cout << "; voters " << command.lists.voters;
    if (shown.epochs) std::cout << "; epochs " << command.lists.epochs;
    std::cout << '\n' << "Evaluation = " << command.folds << "-fold stratified cross-validation";
    // An axis with a single value has no column, so its value is told on this line instead.
    // Min-max scaling, the default, goes unsaid.
    if (!shown.scale && axes.scales[0] != Scaling::minMax) std::cout << ", scale " << scalingName(axes.scales[0]);
    if (!shown.voters) std::cout << ", " << countText(axes.voters[0], "voter");
    if (!shown.epochs) std::cout << ", " << countText(axes.epochs[0], "epoch");
    if (chosen) std::cout << ", best by " << metricName(metric);
    std::cout << '\n';
    // Carries its own leading space and is empty for accuracy, so the format below needs no second
    // form without the column.
    const std::string metricHeading = chosen ? " " + std::string(metricName(metric)) : "";
    std::printf("%-8s %7s %8s%s %9s%s %7s %8s %10s\n", "model", "rhobar", "alpha", extraColumns(shown, nullptr).c_str(),
                "accuracy", metricHeading.c_str(), "sd", "nodes", "time");
    for (const Score& score : scores) {
        const Cell& cell = cells[score.cell];
        std::printf("%-8s %7s %8s%s", cell.model.c_str(), formatFloat(cell.rhobar).c_str(),
                    formatFloat(cell.alpha).c_str(), extraColumns(shown, &cell).c_str());
        // A setting that did not finish has no figures, so its row ends with the reason after the
        // axis columns. The run flag separates a failure from a setting that was not run.
        if (!score.ok()) {
            std::printf(" %s\n", score.run ? failureText(score).c_str() : "not run");
            continue;
        }
        std::string metricColumn;
        if (chosen) {
            char text[32];
            // The width is the heading's length less its leading space: " macro_f1" has 9
            // characters, so values are right-aligned in 8 and stay under the name.
            std::snprintf(text, sizeof text, " %*s", static_cast<int>(metricHeading.size()) - 1,
                          percent(score.metric).c_str());
            metricColumn = text;
        }
        // Accuracy is taken over the pooled rows, while sd comes from the accuracies of the single
        // folds. Folds of unequal size make a difference: 9 of 10 and 1 of 2 right pool to 10 of
        // 12, or 83.3%, though the mean of 90% and 50% is 70%.
        std::printf(" %9s%s %7s %8s %10s\n", percent(score.pooled.accuracy()).c_str(), metricColumn.c_str(),
                    percent(standardDeviation(score.foldAccuracy)).c_str(), nodesText(score.nodesPerNetwork).c_str(),
                    duration(score.seconds).c_str());
    }
    // The rows went through printf and the following lines go through std::cout; flushing here
    // keeps them in order.
    std::fflush(stdout);
    // Counts only settings that ran and left an error. Those with run false are counted separately
    // below, so no setting falls in both totals.
    const std::size_t failed = static_cast<std::size_t>(
        std::count_if(scores.begin(), scores.end(), [](const Score& s) { return s.run && !s.error.empty(); }));
    const std::size_t notRun =
        static_cast<std::size_t>(std::count_if(scores.begin(), scores.end(), [](const Score& s) { return !s.run; }));
    if (failed > 0) std::cout << "Failed = " << counted(failed, "setting") << " (their training stopped)\n";
    if (notRun > 0)
        std::cout << "Not run = " << counted(notRun, "setting") << ": --max-seconds " << formatDouble(command.maxSeconds)
                  << " passed before their networks started\n";
    const Score& best = scores.front();
    std::cout << "Best = " << cellName(shown, cells[best.cell]) << ": accuracy " << percent(best.pooled.accuracy())
              << " (" << best.pooled.correct() << "/" << best.pooled.total() << ")";
    if (chosen) std::cout << ", " << metricName(metric) << " " << percent(best.metric);
    std::cout << ", sd " << percent(standardDeviation(best.foldAccuracy)) << ", " << nodesText(best.nodesPerNetwork)
              << " nodes per network\n";
}

// Writes fields into an object that the caller has opened and will close, which lets the best
// entry and the grid entries share it. An unfinished setting still gets its accuracy key, as null,
// followed by either error or not_run, and has no sd or node count.
void writeScore(JsonWriter& json, const Cell& cell, const Score& score, Metric metric) {
    json.field("model", cell.model)
        .field("rhobar", cell.rhobar)
        .field("alpha", cell.alpha)
        .field("beta", cell.beta)
        .field("eps", cell.eps)
        .field("scale", scalingName(cell.scale))
        .field("voters", cell.voters)
        .field("epochs", cell.epochs);
    if (!score.ok()) {
        json.key("accuracy").null();
        if (metric != Metric::accuracy) json.key(metricName(metric)).null();
        if (score.run)
            json.field("error", score.error);
        else
            json.field("not_run", true);
        return;
    }
    json.field("accuracy", score.pooled.accuracy());
    // Skipped for accuracy, whose key has just been written and would otherwise appear twice; the
    // null branch above does the same.
    if (metric != Metric::accuracy) json.field(metricName(metric), score.metric);
    json.field("accuracy_sd", standardDeviation(score.foldAccuracy)).field("nodes", score.nodesPerNetwork);
}

// The best entry repeats the first grid entry without its seconds, so a reader need not search the
// array. As in printText, the scores must be ranked already.
void printJson(const TuneCommand& command, const std::vector<Cell>& cells, const std::vector<Score>& scores,
               Metric metric) {
    JsonWriter json(std::cout);
    json.beginObject().key("best").beginObject();
    writeScore(json, cells[scores.front().cell], scores.front(), metric);
    json.endObject().key("grid").beginArray();
    for (const Score& score : scores) {
        json.beginObject();
        writeScore(json, cells[score.cell], score, metric);
        if (score.ok()) json.field("seconds", score.seconds);
        json.endObject();
    }
    json.endArray().field("metric", metricName(metric)).field("folds", command.folds);
    // Left out when there is no limit, so a reader never meets 0 as a time limit.
    if (command.maxSeconds > 0) json.field("max_seconds", command.maxSeconds);
    json.endObject();
}

void runTune(const TuneCommand& command) {
    // A copy, because command is const and --no-scale replaces the scale list. The two options
    // exclude each other, so no list given by the user is lost.
    GridLists lists = command.lists;
    if (command.noScale) lists.scales = scalingName(Scaling::none);
    // The lists are expanded before the table is read, so a fault found in them costs no reading.
    const Axes axes = axesOf(lists);
    const std::vector<Cell> cells = grid(axes);
    Metric metric = Metric::accuracy;
    // The option's own check has already limited the text to the three metric names.
    parseMetric(command.metric, metric);
    const Table table = readTable(command.dataPath, command.data.readOptions());
    const std::vector<std::string> labels = sortedLabels(table);
    const std::vector<int> classes = encodeKnownLabels(table, labels);
    const int classCount = static_cast<int>(labels.size());
    // Stays empty without --shuffle, and the folds are then dealt in file order. With --shuffle 0
    // it holds 0, which is a seed like any other.
    std::optional<std::uint32_t> seed;
    if (command.shuffle->count()) seed = command.seed;
    // Made once and shared by the whole grid, so differences between scores do not come from
    // different folds.
    const std::vector<Split> splits = stratifiedFolds(classes, classCount, command.folds, seed);
    // Warnings only for data that passes every check, so that a fault is the last line printed.
    if (std::find(axes.scales.begin(), axes.scales.end(), Scaling::none) != axes.scales.end())
        scaleTable(Scaler::none(table.features), table);
    warnOfReading(std::cerr, table);
    warnConstantFeatures(std::cerr, table);
    warnClassCounts(std::cerr, table, classes, labels, command.folds);

    // The number of passes is not set here, because it belongs to each setting and varies over the
    // grid.
    CrossValidationPlan plan;
    plan.train.shuffle = command.shuffle->count() > 0;
    plan.train.seed = command.seed;
    plan.threads = command.threads;
    plan.voting = command.voting.rule();
    plan.maxSeconds = command.maxSeconds;
    plan.train.maxNodes = command.maxNodes;
    std::vector<Setting> settings;
    // Settings are built in the order of the cells, so one index serves both vectors.
    for (const Cell& cell : cells) settings.push_back(cell.setting());
    std::vector<Score> scores;
    {
        // Lives only inside these braces, so the progress display has ended before errors or
        // results are printed.
        Progress progress("tune", trainingWork(splits, settings), command.quiet);
        scores = rank(cells, crossValidate(table, classes, classCount, splits, settings, plan, progress), classCount,
                      metric);
    }
    // Without one cell that finished, the run fails as its first failing cell did.
    if (!scores.front().ok()) {
        // Finished settings rank first, so an unfinished one in front means that none finished.
        // The first score holding a stored failure gives the error; if there is none, the time
        // limit is what stopped the settings.
        const auto failed = std::find_if(scores.begin(), scores.end(), [](const Score& s) { return s.failure; });
        if (failed != scores.end()) rethrowInToolWords(failed->failure, table.path);
        throw DataError("no setting finished within --max-seconds " + formatDouble(command.maxSeconds));
    }
    if (command.format == "json")
        printJson(command, cells, scores, metric);
    else
        printText(command, table, labels.size(), axes, cells, scores, metric);
    if (command.modelPath.empty()) return;

    const Cell& best = cells[scores.front().cell];
    // A second vector is needed because newModel writes the classes of the rows itself, and the
    // one used for the folds is const.
    std::vector<int> modelClasses;
    Model model = newModel(table, modelClasses, best.params(), best.voters, best.scale);
    // Copies shuffling, seed and node limit from the cross-validation, so the final model is
    // trained under the same rules as the scored networks; only the passes come from the winning
    // cell.
    TrainPlan train = plan.train;
    train.epochs = best.epochs;
    trainModel(model, table, modelClasses, train, command.threads, command.quiet);
    saveModel(command.modelPath, model);
    // Left out for JSON, where an extra line after the closing brace would break the document on
    // standard output.
    if (command.format != "json") std::cout << "Saved " << command.modelPath << '\n';
}

// The variable still holds its default when the help text is built, so the text can show it.
// Parsing later overwrites the same string, which must therefore outlive this call.
void addList(CLI::App& command, const std::string& name, std::string& list, const std::string& meaning) {
    command.add_option(name, list, withDefault(meaning + ", a comma list", list))->type_name("LIST");
}

}  // namespace

// As for train, the pointer captured by the callback keeps the bound fields alive until parsing
// and the run itself.
void addTuneCommand(CLI::App& app) {
    auto command = std::make_shared<TuneCommand>();
    CLI::App* tune = addCommand(app, "tune",
                                "Cross-validate every setting of a grid of scalings, voter counts, passes, models, "
                                "vigilances, choice parameters, learning rates and match tracking offsets on DATA "
                                "and list them best first: the best --metric (for accuracy, most rows right), then "
                                "fewest nodes, then the earlier setting (scale, voters and epochs vary slowest, "
                                "then models, rhobar, alpha and beta; eps fastest)");
    addQuiet(*tune, command->quiet);
    tune->add_option("DATA", command->dataPath, "Labelled data (CSV or LIBSVM)")->required();
    addList(*tune, "--models", command->lists.models, "Network models");
    addList(*tune, "--rhobar", command->lists.rhobars, "Baseline vigilances of training, values in [0, 1]");
    addList(*tune, "--alpha", command->lists.alphas, "Choice parameters, values above 0");
    addList(*tune, "--beta", command->lists.betas, "Learning rates, values in (0, 1] (below 1: slow learning)");
    addList(*tune, "--eps", command->lists.epss,
            "Match tracking offsets, finite values");
    // Registered without addList, which returns nothing, because --no-scale needs the option's
    // pointer to exclude it.
    auto* scale = tune->add_option("--scale", command->lists.scales,
                                   withDefault("Scalings (minmax, quantile, none; see 'artmap train --help'), a comma "
                                               "list; each fold is scaled once per scaling",
                                               command->lists.scales))
                      ->type_name("LIST");
    tune->add_flag("--no-scale", command->noScale, "The same as --scale none")->excludes(scale);
    addList(*tune, "--voters", command->lists.voters,
            "Voter counts (voter v shuffles with seed SEED + v, as for train; each voter's order is made once per "
            "fold)");
    addList(*tune, "--epochs", command->lists.epochs, "Passes over the training rows");
    // The option's value is the seed, and its presence alone turns shuffling on. The range check
    // keeps the number within the 32 bits of the field.
    command->shuffle = tune->add_option("--shuffle", command->seed,
                                        "Shuffle the rows before every pass, with this seed, and deal the folds "
                                        "shuffled (default: file order)")
                           ->type_name("SEED")
                           ->transform(wholeNumber(0, UINT32_MAX));
    // The names in the check must stay the ones that parseMetric knows, since runTune does not
    // test for an unknown name.
    tune->add_option("--metric", command->metric,
                     withDefault("What chooses the best setting, shown beside accuracy: accuracy, balanced_accuracy "
                                 "(the mean recall of the classes) or macro_f1 (the mean F1 score of the classes), "
                                 "as scikit-learn defines them; a row without an answer counts as wrong",
                                 command->metric))
        ->type_name("NAME")
        ->check(CLI::IsMember({"accuracy", "balanced_accuracy", "macro_f1"}).description(""));
    // Zero is refused here because the field uses it for no limit.
    tune->add_option("--max-seconds", command->maxSeconds,
                     "Start no network after this many seconds; the settings left unfinished are listed as not run "
                     "(default: no limit)")
        ->type_name("S")
        ->check(CLI::PositiveNumber.description(""));
    addMaxNodes(*tune, command->maxNodes);
    // Two is the least that works: with one fold all rows would be held out for testing and none
    // left to train on.
    tune->add_option("--folds", command->folds,
                     withDefault("Stratified cross-validation with K folds, K from 2, the same folds for every "
                                 "setting",
                                 command->folds))
        ->type_name("K")
        ->transform(wholeNumber(2, 1000000));
    addVoting(*tune, command->voting);
    tune->add_option("-o,--output", command->modelPath,
                     "Train the best setting on every row of DATA and save the model to MODEL")
        ->type_name("MODEL");
    addOutputFormat(*tune, command->format);
    addThreads(*tune, command->threads, "Networks of the settings, folds and voters trained at once");
    addDataOptions(*tune, command->data);
    addTrainingDataOptions(*tune, command->data);
    // The footer already on the command is read at this point and put after the new text. A footer
    // set later would replace both, so this call comes after the helpers that add options.
    tune->footer(
        "Accuracy is the share of all rows predicted right by the networks that did not train on them, as "
        "'artmap eval' gives it; sd is the standard deviation of the folds' accuracies; nodes are committed "
        "nodes per network; time is the training and testing time summed over folds and voters (\"seconds\" "
        "in JSON). A setting whose training fails (such as a network out of nodes) is listed as failed (in JSON "
        "with its \"error\" and accuracy null) and the others go on; tune fails only when no setting finishes.\n" +
        tune->get_footer());
    tune->callback([command] { runTune(*command); });
}

}  // namespace cli
