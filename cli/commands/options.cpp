/*
 * Declares the command-line options and turns what was parsed into the values that reading and
 * training take. The add functions bind options to the caller's variables, so these must outlive
 * the parsing and already hold their defaults, which the help texts quote. The converting methods,
 * such as readOptions() and plan(), are meant to be called after parsing. Rules about a single
 * text are mostly checked by its option; the clash of two commas and an unknown network model
 * surface only in the conversion, as exceptions.
 */
#include "options.h"

#include <model/errors.h>
#include <model/numbers.h>
#include <model/parameters.h>
#include <model/task_pool.h>

#include <artmap.h>

#include <climits>

#include "layers.h"
#include "option_checks.h"

namespace cli {

namespace {

constexpr const char* kExitStatus =
    "Exit status: 0 on success; 1 for bad data, a bad model file or a value the library refuses\n"
    "(one line on standard error names the file, line and column); 2 for a usage error.\n";

}  // namespace

// The footer is set on each command, so that the command's own help shows the exit statuses too.
CLI::App* addCommand(CLI::App& app, const std::string& name, const std::string& description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->footer(kExitStatus);
    return command;
}

void addQuiet(CLI::App& command, bool& quiet) {
    command.add_flag("-q,--quiet", quiet, "No progress bar on standard error");
}

// The validators have already limited the words, so the last branch of each choice below stands
// for auto. header and noHeader cannot both be set, as their flags exclude each other.
ReadOptions DataOptions::readOptions() const {
    // Only a comma asked for twice is refused here; with the delimiter at auto, the choice is left
    // to the reader.
    if (decimal == "," && delimiter == ",")
        throw UsageError("--decimal , needs another cell separator than --delimiter ,");
    ReadOptions options;
    options.format = formatIn == "csv" ? FileFormat::Csv : formatIn == "libsvm" ? FileFormat::Libsvm : FileFormat::Auto;
    options.header = header ? HeaderMode::Present : noHeader ? HeaderMode::Absent : HeaderMode::Auto;
    // A null character stands for auto. Any other text is exactly one character long by the
    // option's check, so ";" gives ';'.
    options.delimiter = delimiter == "auto" ? '\0' : delimiter == "tab" ? '\t' : delimiter[0];
    options.labelColumn = label;
    options.decimal = decimal[0];
    options.zeroBased = zeroBased == "yes" ? ZeroBased::Yes : zeroBased == "no" ? ZeroBased::No : ZeroBased::Auto;
    options.choice = choice;
    options.dropMissing = missing == "drop";
    return options;
}

// For data that must fit an existing model: it starts from the plain options, with their check,
// and adds the model's feature count, columns and path.
ReadOptions DataOptions::readOptions(int features, const Columns& trained, const std::string& modelPath) const {
    ReadOptions options = readOptions();
    options.features = features;
    options.trained = trained;
    options.model = modelPath;
    return options;
}

void addDataOptions(CLI::App& command, DataOptions& options) {
    // The empty descriptions on the membership checks here keep CLI11 from adding its own list of
    // allowed values to the help, where type names and texts already give them.
    command
        .add_option("--format-in", options.formatIn,
                    withDefault("Data format: csv, libsvm, or auto (libsvm for files ending .libsvm, .svm or "
                                ".svmlight, before an optional .gz, csv otherwise)",
                                options.formatIn))
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"auto", "csv", "libsvm"}).description(""));
    auto* header = command.add_flag("--header", options.header, "CSV: the first row is a header");
    auto* noHeader = command.add_flag("--no-header", options.noHeader,
                                      "CSV: the first row is data (default: a header when none of its feature "
                                      "cells is a number, when its cells are the column numbers 0 to n-1, or when "
                                      "each of its cells that is not a number sits above a number; a note on "
                                      "standard error names the last two rules when they decide)");
    // Giving both flags is a usage error, so readOptions() need not decide between them.
    header->excludes(noHeader);
    command
        .add_option("--label", options.label,
                    "CSV: the label column, by header name or by number from 1 (default: the last column; for "
                    "'test', the label column of the model's training data)")
        ->type_name("NAME|INDEX")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Only texts made wholly of zeros are refused: "0" and "00" fail, while "10" and a
                // header name such as "x0" pass. Whether the column exists is not checked here.
                const bool zero = !text.empty() && text.find_first_not_of('0') == std::string::npos;
                return zero ? "Value " + text + " not a column number from 1" : std::string();
            },
            ""));
    command
        .add_option("--delimiter", options.delimiter,
                    withDefault("CSV: the cell separator, one character or 'tab'; auto takes whichever of tab, ';' "
                                "and ',' the first line holds most often",
                                options.delimiter))
        ->type_name("CHAR")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Quotes and line breaks are refused because they already have a meaning in CSV.
                // The size counts bytes, so a character that takes several bytes in UTF-8 is
                // refused as well.
                const bool fits = text == "auto" || text == "tab" ||
                                  (text.size() == 1 && text != "\"" && text != "\n" && text != "\r");
                return fits ? std::string() : "Value " + text + " not one character, 'tab' or 'auto'";
            },
            ""));
    command
        .add_option("--decimal", options.decimal,
                    withDefault("CSV: the decimal mark of the numbers, '.' or ',' (as in 17,99); with ',' the "
                                "delimiter auto takes tab or ';', and a '.' in a number is refused",
                                options.decimal))
        ->type_name("CHAR")
        ->check(CLI::IsMember({".", ","}).description(""));
    command
        .add_option("--zero-based", options.zeroBased,
                    withDefault("LIBSVM: whether feature indices count from 0; auto: they do when some index is 0, "
                                "as scikit-learn's load_svmlight_file decides (a zero-based file whose rows never "
                                "use index 0 needs yes). The tool numbers features from 1 either way",
                                options.zeroBased))
        ->type_name("yes|no|auto")
        ->check(CLI::IsMember({"yes", "no", "auto"}).description(""));
}

// Only line breaks are checked here; this function has no class labels to compare the text with.
void addNoAnswerLabel(CLI::App& command, std::string& label) {
    command
        .add_option("--no-answer-label", label,
                    withDefault("The text a predictions file writes for a row with no answer; it may not be one of "
                                "the class labels",
                                label))
        ->type_name("TEXT")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A line break in the label would spread one row's prediction over two lines of
                // the file.
                return text.find_first_of("\r\n") == std::string::npos ? std::string()
                                                                         : "Value not on one line";
            },
            ""));
}

void addTrainingDataOptions(CLI::App& command, DataOptions& options) {
    // One validator serves both lists. CLI11 splits at the commas first, so the check sees single
    // items: "2,5-7" is tested as "2" and then "5-7".
    const CLI::Validator item([](std::string& text) { return columnItemFault(text); }, "");
    auto* features = command
                         .add_option("--features", options.choice.features,
                                     "Use only these feature columns: a comma list of header names, column numbers "
                                     "from 1 and ranges N-M (for LIBSVM data, feature indices); the model keeps "
                                     "them and 'test' finds them again by name")
                         ->type_name("LIST")
                         ->delimiter(',')
                         ->check(item);
    auto* ignore = command
                       .add_option("--ignore", options.choice.ignore,
                                   "Use every feature column but these (a list as for --features)")
                       ->type_name("LIST")
                       ->delimiter(',')
                       ->check(item);
    // The two lists are opposite ways to choose columns, so a command line may use only one of
    // them.
    features->excludes(ignore);
    command
        .add_option("--missing", options.missing,
                    withDefault("CSV: what a row with a missing value (an empty cell, NA, N/A, NaN, nan or ? among "
                                "the features, or an empty label) does: error refuses the file at it; drop leaves "
                                "such rows out and says how many. Filling in values is the user's choice: "
                                "impute them before training if the rows matter",
                                options.missing))
        ->type_name("error|drop")
        ->check(CLI::IsMember({"error", "drop"}).description(""));
}

// Gives only the parameters present on the command line, so the networks keep their own defaults
// for the others. The order is that in which the options were added, with the network model first,
// and not the order the user typed.
Params TrainOptions::params() const {
    Params params;
    for (const auto& [name, option] : parameters) {
        if (option->count() == 0) continue;
        // For a numeric parameter this is the text as realNumber rewrote it, not as the user typed
        // it.
        const std::string value = option->as<std::string>();
        // The numbers have passed realNumber, whose ranges lie within the library's.
        if (namesMatch(name, kModelParameter.name) && !modelNamed(value)) throw DataError(unknownModel(value));
        params.emplace_back(name, value);
    }
    return params;
}

// The result of parseScaling is not looked at, because the option's check has let through only the
// three known words.
Scaling TrainOptions::scaling() const {
    Scaling scaling = Scaling::minMax;
    // scale still holds its default when --no-scale is given, so the flag has to be tested first.
    if (noScale) return Scaling::none;
    artmap_model::parseScaling(scale, scaling);
    return scaling;
}

// Needs addPlanOptions() to have run, as shuffle points to nothing useful before that.
TrainPlan TrainOptions::plan() const {
    TrainPlan plan;
    plan.epochs = epochs;
    // The seed cannot show whether shuffling was asked for, since 0 is a valid seed: --shuffle 0
    // shuffles with seed 0, and no option at all keeps the file order.
    plan.shuffle = shuffle->count() > 0;
    plan.seed = seed;
    plan.maxNodes = maxNodes;
    return plan;
}

// The parameter options are bound to no variable. Their pointers go into options.parameters, from
// which params() later reads the count and the text, so the command that owns them must still
// exist then.
void addTrainOptions(CLI::App& command, TrainOptions& options) {
    // The name is not checked during parsing; params() does that and throws a DataError for an
    // unknown one.
    CLI::Option* model = command.add_option(kModelParameter.flag)->type_name("NAME")->description(
        std::string("Network model: fuzzy, default, ic or distrib (default ") + kModelParameter.defaultValue + ")");
    options.parameters.emplace_back(kModelParameter.name, model);
    // Flag, help text, default and range all come from the table entry, so an entry added there
    // becomes an option and reaches params() without a change here.
    for (const NumericParameter& parameter : kNumericParameters) {
        CLI::Option* option =
            command.add_option(parameter.flag)
                ->type_name("NUMBER")
                ->description(std::string(parameter.meaning) + ", " + parameter.range.describe() + " (default " +
                              formatFloat(parameter.defaultValue) + ")")
                ->transform(realNumber(parameter.range));
        options.parameters.emplace_back(parameter.name, option);
    }
    addPlanOptions(command, options);
}

// Can be used without addTrainOptions(), for a command that does not take the network parameters;
// params() then returns an empty list.
void addPlanOptions(CLI::App& command, TrainOptions& options) {
    command.add_option("--epochs", options.epochs, withDefault("Passes over the training rows", options.epochs))
        ->type_name("N")
        ->transform(wholeNumber(1, 1000000));
    // The value goes to seed while the option itself is kept in shuffle, and plan() needs both.
    options.shuffle = command
                          .add_option("--shuffle", options.seed,
                                      "Shuffle the rows before every pass, with this seed (default: file order)")
                          ->type_name("SEED")
                          ->transform(wholeNumber(0, UINT32_MAX));
    options.votersOption =
        command
            .add_option("--voters", options.voters,
                        withDefault("Train V networks, each on its own row order, and predict by their vote "
                                    "(voter v shuffles with seed SEED + v; without --shuffle the first keeps the "
                                    "file order and voter v uses seed v); see --voting of test, eval, tune and plot",
                                    options.voters))
            ->type_name("V")
            ->transform(wholeNumber(1, 1000));
    // The pointer is kept because --no-scale below excludes this option, which must therefore be
    // declared first.
    options.scaleOption =
        command
            .add_option("--scale", options.scale,
                        withDefault("How features are scaled into [0, 1]. minmax: by each feature's training range; "
                                    "quantile: through each feature's training distribution (" +
                                        std::to_string(artmap_model::kQuantiles) +
                                        " quantiles kept, linear between them), so that outliers and skew do not "
                                        "squeeze the other values together; none: as they are (they must lie in [0, "
                                        "1]). Values beyond the training range are clipped",
                                    options.scale))
            ->type_name("minmax|quantile|none")
            ->check(CLI::IsMember({"minmax", "quantile", "none"}).description(""));
    // Even --scale none together with --no-scale is refused, although both mean the same.
    command
        .add_flag("--no-scale", options.noScale, "The same as --scale none")
        ->excludes(options.scaleOption);
    addMaxNodes(command, options.maxNodes);
}

// Zero is refused, so it cannot be used to ask for no cap; leaving the option out keeps the value
// the caller set.
void addMaxNodes(CLI::App& command, int& maxNodes) {
    command
        .add_option("--max-nodes", maxNodes,
                    "The most nodes a network may commit; training that needs more stops with an error and saves "
                    "nothing (default: no cap, room for one node per row and pass)")
        ->type_name("N")
        ->transform(wholeNumber(1, INT_MAX - 1));
}

// meaning opens the help text and must read on into "; the results are the same". The core count
// is found when the option is added, so the help differs from machine to machine.
void addThreads(CLI::App& command, int& threads, const std::string& meaning) {
    command
        .add_option("--threads", threads,
                    meaning + "; the results are the same for every N (default: every core, " +
                        std::to_string(threadCount(0)) + " here; 0 also means every core)")
        ->type_name("N")
        ->transform(wholeNumber(0, 4096));
}


// Starts from hard, and the option's check allows only names that ruleName gave, so the result of
// parseRule is not tested.
artmap_model::Rule VotingOption::rule() const {
    artmap_model::Rule rule = artmap_model::Rule::hard;
    artmap_model::parseRule(name, rule);
    return rule;
}

// The allowed words come from ruleName instead of being typed again, so the check follows the
// model library's spelling. voting.name must already hold one of them, as a default does not pass
// through the check.
void addVoting(CLI::App& command, VotingOption& voting) {
    command
        .add_option("--voting", voting.name,
                    withDefault("How the networks of a model with several decide a row. hard: the class most "
                                "networks name; between classes named equally often, the one whose output summed "
                                "over the networks is largest; no answer when those sums tie or no network "
                                "answers. soft: the class with the largest mean of the networks' outputs, each "
                                "network's outputs divided by their sum; no answer when the largest means tie. "
                                "Values within the library's tolerance of the leading one tie",
                                voting.name))
        ->type_name("hard|soft")
        ->check(CLI::IsMember({artmap_model::ruleName(artmap_model::Rule::hard),
                               artmap_model::ruleName(artmap_model::Rule::soft)})
                    .description(""));
}

// format has to hold "text" or "json" beforehand, since it is left untouched when the option is
// not given.
void addOutputFormat(CLI::App& command, std::string& format) {
    command.add_option("--format", format, withDefault("Results as text lines or as one JSON object", format))
        ->type_name("text|json")
        ->check(CLI::IsMember({"text", "json"}).description(""));
}

}  // namespace cli
