/*
 * Declares the options that commands share and turns what was parsed into the settings for reading
 * and training. The add functions bind CLI11 options to fields of the caller's structs, or store
 * option pointers in them, so those structs must stay in place until parsing is done. Only after
 * parsing do readOptions, params and plan give the user's choices. Most limits are checked by
 * validators during parsing, while network parameters are left to the library's own setParam.
 */
#include "options.h"

#include <artmap.h>

#include "numbers.h"
#include "task_pool.h"

namespace cli {

namespace {

// The codes are spelled out here and again in the footer set in main; both must agree with
// kExitBadData and kExitUsage.
constexpr const char* kExitStatus =
    "Exit status: 0 on success; 1 for bad data, a bad model file or a value the library refuses\n"
    "(one line on standard error names the file, line and column); 2 for a usage error.\n";

}  // namespace

// A subcommand takes over the footer of app when it is created, so setting one here replaces the
// hint to run 'artmap COMMAND --help', which would be out of place in a command's own help. The
// app owns the returned command.
CLI::App* addCommand(CLI::App& app, const std::string& name, const std::string& description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->footer(kExitStatus);
    return command;
}

void addQuiet(CLI::App& command, bool& quiet) {
    command.add_flag("-q,--quiet", quiet, "No progress bar on standard error");
}

ReadOptions DataOptions::readOptions(int features) const {
    ReadOptions options;
    // The validator on --format-in admits just three words, so whatever is neither csv nor libsvm
    // is auto.
    options.format = formatIn == "csv" ? FileFormat::Csv : formatIn == "libsvm" ? FileFormat::Libsvm : FileFormat::Auto;
    // At most one of the flags can be set, since they exclude each other; with neither, the reader
    // decides from the first row.
    options.header = header ? HeaderMode::Present : noHeader ? HeaderMode::Absent : HeaderMode::Auto;
    options.labelColumn = label;
    options.features = features;
    return options;
}

void addDataOptions(CLI::App& command, DataOptions& options) {
    command
        .add_option("--format-in", options.formatIn,
                    withDefault("Data format: csv, libsvm, or auto (libsvm for files ending .libsvm, .svm or "
                                ".svmlight, csv otherwise)",
                                options.formatIn))
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"auto", "csv", "libsvm"}).description(""));
    auto* header = command.add_flag("--header", options.header, "CSV: the first row is a header");
    auto* noHeader = command.add_flag("--no-header", options.noHeader,
                                      "CSV: the first row is data (default: a header when none of its feature "
                                      "cells is a number)");
    header->excludes(noHeader);
    command
        .add_option("--label", options.label,
                    "CSV: the label column, by header name or by number from 1 (default: the last column)")
        ->type_name("NAME|INDEX")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Text made only of zeros, such as "0" or "00", is refused at once, even if a
                // header bears that name; "10" passes. Other names and numbers can be judged only
                // against the file. CLI11 takes an empty result as success.
                const bool zero = !text.empty() && text.find_first_not_of('0') == std::string::npos;
                return zero ? "Value " + text + " not a column number from 1" : std::string();
            },
            ""));
}

// Holds just the parameters given on the command line, in the order they were registered: "--beta
// 0.5" alone yields the single pair Beta, 0.5. Without addTrainOptions the list is empty.
Params TrainOptions::params() const {
    Params params;
    artmap trial(0, 0);
    for (const auto& [name, option] : parameters) {
        if (option->count() == 0) continue;
        const std::string value = option->as<std::string>();
        // The trial network is thrown away; it is there so that a value setParam refuses stops the
        // command here and not once the parameters are in use.
        trial.setParam(name, value);
        params.emplace_back(name, value);
    }
    return params;
}

TrainPlan TrainOptions::plan() const {
    TrainPlan plan;
    plan.epochs = epochs;
    // Whether to shuffle depends on the option being present, not on the seed, so "--shuffle 0"
    // still shuffles. addPlanOptions must have set the pointer first.
    plan.shuffle = shuffle->count() > 0;
    plan.seed = seed;
    return plan;
}

void addTrainOptions(CLI::App& command, TrainOptions& options) {
    // The defaults in the help text are read from a fresh network, so they follow the library
    // without a second copy here.
    const artmap defaults(0, 0);
    auto parameter = [&](const char* flag, const char* name, const char* type, const std::string& meaning,
                         const std::string& fallback) {
        // No variable is bound: the text stays in the option, and params() later asks count()
        // whether it was given. A bound field could not tell a default from the same value typed
        // by the user.
        CLI::Option* option = command.add_option(flag)->description(meaning + " (default " + fallback + ")");
        option->type_name(type);
        // name is the parameter name that setParam expects, not the flag, so a misspelling shows
        // up only when a user gives the option.
        options.parameters.emplace_back(name, option);
    };
    parameter("--model", "Model", "NAME", "Network model: fuzzy, default, ic or distrib",
              modelName(defaults.getNetworkType()));
    parameter("--rhobar", "RhoBar", "R", "Baseline vigilance of training, in [0, 1]",
              formatFloat(defaults.getRhoBar()));
    parameter("--rhobar-test", "RhoBarTest", "R", "Vigilance of testing, in [0, 1]",
              formatFloat(defaults.getRhoBarTest()));
    parameter("--alpha", "Alpha", "A", "Choice parameter", formatFloat(defaults.getAlpha()));
    parameter("--beta", "Beta", "B", "Learning rate", formatFloat(defaults.getBeta()));
    parameter("--eps", "Eps", "E", "Match tracking offset", formatFloat(defaults.getEps()));
    parameter("--p", "P", "P", "Power of the distributed activation", formatFloat(defaults.getP()));
    addPlanOptions(command, options);
}

// Kept apart from the network parameters so that a command can offer these options alone;
// options.parameters is not touched.
void addPlanOptions(CLI::App& command, TrainOptions& options) {
    command.add_option("--epochs", options.epochs, withDefault("Passes over the training rows", options.epochs))
        ->type_name("N")
        ->check(CLI::Range(1, 1000000).description(""));
    // The value goes to seed, while the option itself is kept because plan() needs to know whether
    // it was given.
    options.shuffle = command
                          .add_option("--shuffle", options.seed,
                                      "Shuffle the rows before every pass, with this seed (default: file order)")
                          ->type_name("SEED");
    // The number goes to options.voters and is not part of plan(); the stored option lets a caller
    // see whether it was given.
    options.votersOption =
        command
            .add_option("--voters", options.voters,
                        withDefault("Train V networks, each on its own row order, and predict by their vote "
                                    "(voter v shuffles with seed SEED + v; without --shuffle the first keeps the "
                                    "file order and voter v uses seed v). A tie between the most-voted classes "
                                    "goes to the class with the largest output summed over the voters; no answer "
                                    "when those sums tie too or no voter answers",
                                    options.voters))
            ->type_name("V")
            ->check(CLI::Range(1, 1000).description(""));
    command.add_flag("--no-scale", options.noScale,
                     "Use the features as they are (they must lie in [0, 1]) instead of min-max scaling them");
}

// The core count in the help text is worked out when the option is added, so it is that of the
// machine at hand. The value 0 is passed on as it is.
void addThreads(CLI::App& command, int& threads, const std::string& meaning) {
    command
        .add_option("--threads", threads,
                    meaning + "; the results are the same for every N (default: every core, " +
                        std::to_string(threadCount(0)) + " here; 0 also means every core)")
        ->type_name("N")
        ->check(CLI::Range(0, 4096).description(""));
}

void addOutputFormat(CLI::App& command, std::string& format) {
    command.add_option("--format", format, withDefault("Results as text lines or as one JSON object", format))
        ->type_name("text|json")
        ->check(CLI::IsMember({"text", "json"}).description(""));
}

}  // namespace cli
