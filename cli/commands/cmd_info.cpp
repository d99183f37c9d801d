// artmap info MODEL: what a model file holds.
#include <model/model_file.h>
#include <model/numbers.h>

#include <iostream>
#include <memory>

#include "commands.h"
#include "layers.h"
#include "options.h"
#include "output/report.h"

namespace cli {

namespace {

// Loads a model file and prints its contents to standard output, as text or as JSON.
// addInfoCommand registers the command; its callback loads the Model and hands it to printText or
// printJson, which share the small helpers for parameters, scaling, ranges and memory so that both
// forms agree. Parameters and model type are read from network 0 and printed once for the whole
// model, while node counts and memory are gathered from each network. No data file is read and
// nothing is written back.
struct InfoCommand {
    std::string modelPath;
    std::string format = "text";
};

// The parameters as the first network holds them, by their library names.
std::vector<std::pair<std::string, float>> parameters(const artmap& network) {
    return {{"RhoBar", network.getRhoBar()}, {"RhoBarTest", network.getRhoBarTest()},
            {"Alpha", network.getAlpha()},   {"Beta", network.getBeta()},
            {"Eps", network.getEps()},       {"P", network.getP()}};
}

// The scaling as the model file names it.
const char* scalingText(const Scaler& scaler) {
    // Min-max is spelled out here; every other kind takes its name from scalingName.
    return scaler.kind() == Scaling::minMax ? "min-max" : scalingName(scaler.kind());
}

// A scaling range as the file holds it: files of format version 2 and before hold floats.
bool floatRanges(const Model& model) { return model.formatVersion < 3; }

// A float 0.1 widened to double is 0.10000000149011612, so narrowing it first avoids printing
// digits that an older file never held.
std::string rangeText(const Model& model, double value) {
    return floatRanges(model) ? formatFloat(static_cast<float>(value)) : formatDouble(value);
}

// Makes the same choice as rangeText for JSON numbers; a change to one needs the other, or the two
// formats would show different bounds.
void rangeValue(JsonWriter& json, const Model& model, double value) {
    if (floatRanges(model))
        json.value(static_cast<float>(value));
    else
        json.value(value);
}

// Where the training data held the features (and, in CSV data, the label).
void writeColumns(JsonWriter& json, const Columns& columns) {
    // Columns that are not from CSV are written under feature_indices, and the function returns
    // before the label keys.
    const bool csv = columns.source == Columns::Source::Csv;
    json.key(csv ? "feature_columns" : "feature_indices").beginArray();
    for (const int column : columns.features) json.value(column);
    json.endArray();
    if (!columns.names.empty()) {
        json.key("feature_names").beginArray();
        for (const std::string& name : columns.names) json.value(name);
        json.endArray();
    }
    if (!csv) return;
    json.field("label_column", columns.label);
    if (!columns.labelName.empty()) json.field("label_name", columns.labelName);
}

// Adds up what each voter's network reports for itself; the scaler, labels and column names are
// not in the sum.
long memoryBytes(const Classifier& classifier) {
    long bytes = 0;
    for (int v = 0; v < classifier.voters(); ++v) bytes += classifier.network(v).getInt("memory");
    return bytes;
}

void printText(const std::string& path, Model& model) {
    Classifier& classifier = model.classifier;
    const artmap& first = classifier.network(0);
    std::cout << "File = " << path << '\n'
              << "Format version = " << model.formatVersion << '\n'
              << "Features = " << classifier.features() << '\n'
              << "Classes = " << classifier.classes() << '\n';
    // Labels count from 0, the class numbers, while features below count from 1.
    for (std::size_t k = 0; k < model.labels.size(); ++k)
        std::cout << "Label " << k << " = " << model.labels[k] << '\n';
    const Columns& columns = model.columns;
    // The number is always shown and the name only when there is one: "species (column 5)" or
    // "column 5".
    const std::string labelColumn = "column " + std::to_string(columns.label);
    if (columns.source == Columns::Source::Csv)
        std::cout << "Label column = "
                  << (columns.labelName.empty() ? labelColumn : columns.labelName + " (" + labelColumn + ")") << '\n';
    for (std::size_t i = 0; i < columns.features.size(); ++i) {
        std::cout << "Feature " << i + 1 << " = " << columns.describe(i);
        if (!columns.names.empty()) std::cout << " (column " << columns.features[i] << ')';
        std::cout << '\n';
    }
    std::cout << "Model = " << artmap::modelName(first.getNetworkType()) << '\n';
    for (const auto& [name, value] : parameters(first)) std::cout << name << " = " << formatFloat(value) << '\n';
    std::cout << "Scaling = " << scalingText(model.scaler);
    // Takes the count from the first feature's list, so a quantile scaler must hold at least one
    // feature.
    if (model.scaler.kind() == Scaling::quantile)
        std::cout << " (" << model.scaler.quantiles().front().size() << " quantiles per feature)";
    std::cout << '\n';
    // Ranges are read only from an enabled scaler, whose min and max must have an entry for each
    // feature.
    if (model.scaler.enabled())
        for (int i = 0; i < classifier.features(); ++i)
            std::cout << "Feature " << i + 1
                      << " range = " << rangeText(model, model.scaler.min()[static_cast<std::size_t>(i)]) << " to "
                      << rangeText(model, model.scaler.max()[static_cast<std::size_t>(i)]) << '\n';
    std::cout << "Voters = " << classifier.voters() << '\n' << "Committed nodes = " << classifier.committedNodes();
    // With several voters the total is followed by each network's share, as in "12 (3, 4, 5)".
    if (classifier.voters() > 1) {
        std::cout << " (";
        for (int v = 0; v < classifier.voters(); ++v) std::cout << (v ? ", " : "") << classifier.network(v).getC();
        std::cout << ')';
    }
    std::cout << '\n' << "Memory = " << memoryBytes(classifier) << " bytes\n";
}

void printJson(const std::string& path, Model& model) {
    Classifier& classifier = model.classifier;
    const artmap& first = classifier.network(0);
    JsonWriter json(std::cout);
    json.beginObject()
        .field("file", path)
        .field("format_version", model.formatVersion)
        .field("features", classifier.features())
        .field("classes", classifier.classes());
    writeLabels(json, model.labels);
    // An Unknown source leaves the column keys out, rather than writing empty ones.
    if (model.columns.source != Columns::Source::Unknown) writeColumns(json, model.columns);
    json.field("model", artmap::modelName(first.getNetworkType()));
    json.key("parameters").beginObject();
    for (const auto& [name, value] : parameters(first)) json.field(name, value);
    json.endObject();
    json.field("scaling", scalingText(model.scaler));
    if (model.scaler.kind() == Scaling::quantile)
        json.field("quantiles", static_cast<long>(model.scaler.quantiles().front().size()));
    if (model.scaler.enabled()) {
        json.key("min").beginArray();
        for (const double value : model.scaler.min()) rangeValue(json, model, value);
        json.endArray().key("max").beginArray();
        for (const double value : model.scaler.max()) rangeValue(json, model, value);
        json.endArray();
    }
    // An array even for one voter, and without the total that the text form gives.
    json.field("voters", classifier.voters()).key("committed_nodes").beginArray();
    for (int v = 0; v < classifier.voters(); ++v) json.value(classifier.network(v).getC());
    json.endArray().field("memory_bytes", memoryBytes(classifier)).endObject();
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    // The callback holds a share in this struct, so the options' targets outlive this function.
    auto command = std::make_shared<InfoCommand>();
    CLI::App* info = addCommand(app, "info", "Show what a model file holds");
    info->add_option("MODEL", command->modelPath, "Model file written by 'artmap train'")->required();
    addOutputFormat(*info, command->format);
    info->callback([command] {
        Model model = loadModel(command->modelPath);
        if (command->format == "json")
            printJson(command->modelPath, model);
        else
            printText(command->modelPath, model);
    });
}

}  // namespace cli
