// artmap test MODEL DATA: predicts every row of DATA and, when DATA has labels, scores them.
#include <model/answers.h>
#include <model/errors.h>
#include <model/model_file.h>
#include <readers/table_scaling.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <streambuf>

#include "commands.h"
#include "data_warnings.h"
#include "layers.h"
#include "options.h"
#include "output/files.h"
#include "output/prediction_files.h"
#include "output/progress.h"
#include "output/report.h"

namespace cli {

namespace {

// Predicts every row of DATA with a saved model and, when the rows have labels, scores the
// answers. runTest loads the model, then the table, encodes labels and scales features, and
// predictRows answers the rows; Outcome and Tally summarise them for printText or printJson.
// Predictions and class outputs are written after the run, but ActivationRecords taps the network
// while it works, so it has to be set up before predictRows and finished after. It writes through
// CsvLines and ShortestFloats, which reshape the network's own text into CSV.
struct TestCommand {
    std::string modelPath;
    std::string dataPath;
    DataOptions data;
    std::string predictionsPath;
    std::string noAnswerLabel = kNoAnswerLabel;
    std::string activationsPath;
    std::string outputsPath;
    std::string format = "text";
    int threads = 0;
    VotingOption voting;
    bool quiet = false;
};

// Numbers as the shortest text that reads back as the same float. The activation records
// write floats, which reach the stream widened to double, exactly.
class ShortestFloats : public std::num_put<char> {
protected:
    // Ignores the stream's precision, width and fill. Narrowing back to float is what makes the
    // text short: 0.1f arrives as 0.10000000149011612 and leaves as 0.1. No float's shortest form
    // comes near 32 characters, so the to_chars error code is not looked at.
    iter_type do_put(iter_type out, std::ios_base&, char, double value) const override {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value));
        return std::copy(text, written.ptr, out);
    }
};

// The records' lines "a b c \n" passed on to a file as the CSV lines "a,b,c\n": the blank
// before a line's end is dropped, the others become commas.
class CsvLines : public std::streambuf {
public:
    explicit CsvLines(std::streambuf* file) : file_(file) {}

private:
    // No put area is ever set, so every character written comes through here one by one. A blank
    // is held back until the next character shows whether the line ends: "0.5 1 \n" leaves as
    // "0.5,1\n".
    int overflow(int ch) override {
        if (ch == traits_type::eof()) return traits_type::not_eof(ch);
        if (blank_) {
            blank_ = false;
            if (ch != '\n' && file_->sputc(',') == traits_type::eof()) return traits_type::eof();
        }
        if (ch == ' ') {
            blank_ = true;
            return ch;
        }
        return file_->sputc(static_cast<char>(ch));
    }
    // A held blank stays held across a flush, since the character that decides it has not come
    // yet.
    int sync() override { return file_->pubsync(); }

    std::streambuf* file_;
    bool blank_ = false;
};

// The "yjs" activation records of a model's one network, written to a file of their own as CSV:
// a header of the committed nodes ("node 1", ...), then one line per row of each node's
// activation in the shortest exact float text. The network owns the stream once registered;
// closing it here keeps it from outliving the test.
class ActivationRecords {
public:
    // With no path it leaves network_ null, which turns finish and the destructor into no-ops.
    ActivationRecords(Model& model, const TestCommand& command) : path_(command.activationsPath) {
        if (path_.empty()) return;
        // Checked before the file is opened, so a refused model does not touch an existing file.
        if (model.classifier.voters() > 1)
            throw UsageError("--activations needs a model of one network; " + command.modelPath + " holds " +
                             std::to_string(model.classifier.voters()));
        auto stream = std::make_unique<std::ofstream>(openOutput(path_));
        network_ = &model.classifier.network(0);
        // The header goes straight to the file before the buffer is swapped; through CsvLines the
        // blank in "node 1" would become a comma.
        for (int j = 0; j < network_->getC(); ++j) *stream << (j ? "," : "") << "node " << j + 1;
        *stream << '\n';
        lines_ = std::make_unique<CsvLines>(stream->rdbuf());
        // The qualified call is needed because ofstream's own rdbuf only returns its file buffer
        // and hides the setter. That buffer still belongs to the stream and does the writing
        // behind lines_.
        stream->std::ios::rdbuf(lines_.get());
        stream->imbue(std::locale(std::locale::classic(), new ShortestFloats));
        network_->requestOutput("yjs", stream.get());
        // Released only after requestOutput has returned; stream_ is from then on a borrowed
        // pointer, valid until closeStreams.
        stream_ = stream.release();
    }
    // Does work only when an exception skipped finish. The body runs before the members are
    // destroyed, so lines_ is still there for the closing flush.
    ~ActivationRecords() {
        if (network_) network_->closeStreams();
    }
    ActivationRecords(const ActivationRecords&) = delete;
    ActivationRecords& operator=(const ActivationRecords&) = delete;

    // Flushes and closes the file; a DataError when a record could not be written.
    void finish() {
        if (!network_) return;
        // The state is read before closeStreams, after which stream_ must not be used. network_ is
        // cleared before the throw so that the destructor does not close a second time.
        const bool written = static_cast<bool>(stream_->flush());
        network_->closeStreams();
        network_ = nullptr;
        if (!written) throw DataError(path_ + ": cannot write the activation records");
    }

private:
    std::string path_;
    std::unique_ptr<CsvLines> lines_;  // what the stream writes through; the stream is closed before it goes
    artmap* network_ = nullptr;
    std::ofstream* stream_ = nullptr;
};

// How often each class was predicted, and how many rows got no answer.
struct Tally {
    std::vector<long> perClass;
    long none = 0;
    Tally(const std::vector<int>& predicted, int classes) : perClass(static_cast<std::size_t>(classes), 0) {
        // kNoAnswer is sorted out before it could index perClass; other values must lie below
        // classes. Predictions 0, 2, 2 and one without an answer, for three classes, give {1, 0,
        // 2} and none = 1.
        for (const int k : predicted) ++(k == kNoAnswer ? none : perClass[static_cast<std::size_t>(k)]);
    }
};

void printText(std::ostream& out, const Table& table, const Model& model, const Tally& tally, const Outcome& outcome,
               double seconds) {
    out << "Rows = " << table.rows() << '\n';
    if (table.labelled()) out << accuracyLine(outcome) << '\n';
    // The divisor is at least 1, so an empty table does not divide by zero.
    out << "No answer = " << tally.none << '\n'
        << "Test time = " << duration(seconds / double(std::max<std::size_t>(table.rows(), 1))) << "/row\n";
    if (table.labelled()) {
        printConfusion(out, outcome, model.labels);
        return;
    }
    for (std::size_t k = 0; k < tally.perClass.size(); ++k)
        out << "Predicted " << model.labels[k] << " = " << tally.perClass[k] << '\n';
}

// One line on standard error: rows whose labels the model has no class for are scored wrong.
void warnOfUnseen(const Table& table, const UnseenLabels& unseen) {
    long rows = 0;
    std::string counts;
    for (const auto& [label, count] : unseen) {
        rows += count;
        // Joins the entries as "a" (3), "b" (1); the string is still empty at the first entry,
        // which keeps it free of a comma.
        counts += (counts.empty() ? "\"" : ", \"") + label + "\" (" + std::to_string(count) + ")";
    }
    std::cerr << "artmap: warning: " << printable(table.path) << ": "
              << counted(static_cast<std::size_t>(rows), "row") << " scored wrong, with labels the model has no "
              << "class for: " << printable(counts) << '\n';
}

// Differs from the text form in giving the seconds for the whole run, not per row, and
// predicted_counts for labelled data as well.
void printJson(std::ostream& out, const Table& table, const Model& model, const Tally& tally, const Outcome& outcome,
               const UnseenLabels& unseen, double seconds) {
    JsonWriter json(out);
    json.beginObject().field("rows", static_cast<long>(table.rows())).field("labelled", table.labelled());
    if (table.labelled()) json.field("accuracy", outcome.accuracy()).field("correct", outcome.correct());
    json.field("no_answer", tally.none).field("test_seconds", seconds);
    writeLabels(json, model.labels);
    json.key("predicted_counts").beginArray();
    for (const long count : tally.perClass) json.value(count);
    json.endArray();
    if (table.labelled()) {
        writeConfusion(json, outcome);
        json.key("unseen_labels").beginObject();
        for (const auto& [label, count] : unseen) json.field(label, count);
        json.endObject();
    }
    json.endObject();
}

void runTest(const TestCommand& command) {
    refuseOutputsOverInputs({command.modelPath, command.dataPath},
                            {command.predictionsPath, command.outputsPath, command.activationsPath});
    refuseSharedOutputs({{"--predictions", command.predictionsPath},
                         {"--outputs", command.outputsPath},
                         {"--activations", command.activationsPath}});
    if (command.predictionsPath == "-" && command.outputsPath == "-")
        throw UsageError("--predictions and --outputs cannot both write to standard output");
    Model model = loadModel(command.modelPath);
    if (!command.predictionsPath.empty()) checkNoAnswerLabel(command.noAnswerLabel, model.labels, command.modelPath);
    Classifier& classifier = model.classifier;
    classifier.setVoting(command.voting.rule());
    const Table table =
        readTable(command.dataPath, command.data.readOptions(classifier.features(), model.columns, command.modelPath));
    noteIgnoredColumns(std::cerr, table, command.modelPath);
    UnseenLabels unseen;
    const std::vector<int> classes = encodeKnownLabels(table, model.labels, &unseen);
    // Scaling comes before the reading warnings, so data it refuses ends the run without them.
    const std::vector<float> features = scaleTable(model.scaler, table);
    warnOfReading(std::cerr, table);
    // Declared after model, so it is destroyed first and its destructor still finds the network.
    ActivationRecords activations(model, command);

    std::vector<double> outputs;
    // The measured time covers prediction and the activation records written during it, but not
    // reading, scaling or the other output files.
    const auto start = std::chrono::steady_clock::now();
    std::vector<int> predicted;
    {
        Progress progress("test", table.rows() * static_cast<std::size_t>(classifier.voters()), command.quiet);
        predicted = predictRows(classifier, features.data(), table.rows(), command.threads, &progress,
                                command.outputsPath.empty() ? nullptr : &outputs);
    }
    const double seconds = secondsSince(start);
    // Closes the records before the other files are written, so a failed write ends the run here;
    // the destructor could not report it.
    activations.finish();
    if (!command.predictionsPath.empty()) writePredictions(command.predictionsPath, predicted, model.labels, command.noAnswerLabel);
    if (!command.outputsPath.empty()) writeOutputs(command.outputsPath, outputs, model.labels);

    Outcome outcome(classifier.classes());
    // Loops over classes, which is empty for data without labels, so outcome then stays empty.
    for (std::size_t r = 0; r < classes.size(); ++r) outcome.add(classes[r], predicted[r]);
    const Tally tally(predicted, classifier.classes());
    if (!unseen.empty()) warnOfUnseen(table, unseen);
    // Predictions or outputs on standard output push the results to standard error.
    std::ostream& out = command.predictionsPath == "-" || command.outputsPath == "-" ? std::cerr : std::cout;
    if (command.format == "json")
        printJson(out, table, model, tally, outcome, unseen, seconds);
    else
        printText(out, table, model, tally, outcome, seconds);
}

}  // namespace

void addTestCommand(CLI::App& app) {
    // Captured by the callback, so the option targets live until the command runs.
    auto command = std::make_shared<TestCommand>();
    CLI::App* test = addCommand(app, "test", "Predict every row of DATA with MODEL; score them when DATA has labels");
    addQuiet(*test, command->quiet);
    test->add_option("MODEL", command->modelPath, "Model file written by 'artmap train'")->required();
    test->add_option("DATA", command->dataPath,
                     "Data with the model's features, with or without the label column (- for standard input); "
                     "after a header row, the features are found by name in any order and other columns ignored")
        ->required();
    test->add_option("--predictions", command->predictionsPath,
                     "Write one predicted label per row to FILE (--no-answer-label for a row with no answer); - for "
                     "standard output, which moves the results to standard error")
        ->type_name("FILE");
    addNoAnswerLabel(*test, command->noAnswerLabel);
    test->add_option("--outputs", command->outputsPath,
                     "Write each row's class outputs to FILE as CSV under a header of the labels: each network's "
                     "outputs divided by their sum (1/classes each when no node answers), averaged over the "
                     "voters; - for standard output")
        ->type_name("FILE");
    test->add_option("--activations", command->activationsPath,
                     "Write each row's node activations to FILE as CSV under a header of the committed nodes "
                     "(node 1, ...), one line per row in the shortest text that reads back as the same float "
                     "(one-network models)")
        ->type_name("FILE");
    addVoting(*test, command->voting);
    addOutputFormat(*test, command->format);
    addThreads(*test, command->threads, "Threads that share the rows");
    addDataOptions(*test, command->data);
    test->callback([command] { runTest(*command); });
}

}  // namespace cli
