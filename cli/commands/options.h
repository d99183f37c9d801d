// Options shared by several commands, and the help text every command ends with.
#ifndef ARTMAP_CLI_OPTIONS_H
#define ARTMAP_CLI_OPTIONS_H

#include <model/classifier.h>
#include <model/scaling.h>
#include <model/training.h>
#include <model/voting.h>
#include <readers/dataset.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "layers.h"

namespace cli {

// An option's help text: its meaning, then "(default VALUE)".
template <typename T>
std::string withDefault(const std::string& meaning, const T& value) {
    std::ostringstream text;
    text << value;
    return meaning + " (default " + text.str() + ")";
}

// A subcommand of app with the exit status footer.
CLI::App* addCommand(CLI::App& app, const std::string& name, const std::string& description);

// -q, --quiet for the commands that show progress.
void addQuiet(CLI::App& command, bool& quiet);

// How a data file is read: --format-in, --header / --no-header, --label, --delimiter, --decimal,
// --zero-based, and for the commands that train, --features / --ignore and --missing.
struct DataOptions {
    std::string formatIn = "auto";
    bool header = false;
    bool noHeader = false;
    std::string label;
    std::string delimiter = "auto";
    std::string decimal = ".";
    std::string zeroBased = "auto";
    ColumnChoice choice;
    std::string missing = "error";
    // Training data: its columns are learnt from the file.
    ReadOptions readOptions() const;
    // Data that the model saved at modelPath predicts: its feature count and training columns.
    ReadOptions readOptions(int features, const Columns& trained, const std::string& modelPath) const;
};
void addDataOptions(CLI::App& command, DataOptions& options);
// --features and --ignore, which choose the feature columns of training data, and --missing.
void addTrainingDataOptions(CLI::App& command, DataOptions& options);

// --no-answer-label TEXT: what a file of predicted labels writes for a row with no answer.
void addNoAnswerLabel(CLI::App& command, std::string& label);

// Network parameters, passes, shuffling, voters and scaling of the commands that train.
struct TrainOptions {
    std::vector<std::pair<std::string, CLI::Option*>> parameters;  // a library name and its option
    int epochs = 1;
    std::uint32_t seed = 0;
    CLI::Option* shuffle = nullptr;
    int voters = 1;
    CLI::Option* votersOption = nullptr;
    bool noScale = false;
    int maxNodes = 0;  // 0: no cap
    std::string scale = artmap_model::scalingName(Scaling::minMax);
    CLI::Option* scaleOption = nullptr;
    // --scale, or none for --no-scale.
    Scaling scaling() const;
    // The parameters given, by their library names, each checked as the library checks it so
    // that a value it refuses, an empty model too, fails before any data is read (DataError).
    Params params() const;
    TrainPlan plan() const;
};
void addTrainOptions(CLI::App& command, TrainOptions& options);
// Only the passes, shuffling, voters and scaling of TrainOptions, for commands that choose the
// parameters themselves.
void addPlanOptions(CLI::App& command, TrainOptions& options);

// --max-nodes N: the most nodes each network may commit (0, the default, for no cap).
void addMaxNodes(CLI::App& command, int& maxNodes);

// --threads N: meaning says what runs at once; 0, the default, takes every core. Results are
// the same for every N.
void addThreads(CLI::App& command, int& threads, const std::string& meaning);

// --voting hard|soft: how the networks of a model decide a row together.
struct VotingOption {
    std::string name = artmap_model::ruleName(artmap_model::Rule::hard);
    artmap_model::Rule rule() const;
};
void addVoting(CLI::App& command, VotingOption& voting);

// --format text|json.
void addOutputFormat(CLI::App& command, std::string& format);

}  // namespace cli

#endif
