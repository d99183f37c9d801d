// artmap plot MODEL DATA -o FILE: a two-feature model's decision regions with DATA on top,
// titled, with axes in the data's units and a legend; PNG or SVG.
#include <model/answers.h>
#include <model/errors.h>
#include <model/files.h>
#include <model/model_file.h>
#include <model/numbers.h>
#include <readers/table_scaling.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "commands.h"
#include "data_warnings.h"
#include "layers.h"
#include "option_checks.h"
#include "options.h"
#include "output/files.h"
#include "output/report.h"
#include "pictures/figure.h"

namespace cli {

namespace {

// Plots of more rows draw a sample of this many by default.
constexpr int kAllPointsUpTo = 2000;

// The data points are drawn partly transparent, so that crowded points leave the regions seen.
constexpr int kPointOpacity = 179;  // of 255: 70%

struct PlotCommand {
    std::string modelPath;
    std::string dataPath;
    std::string picturePath;
    std::string format;  // png or svg; empty: from the picture's file name
    int size = 400;
    int points = kAllPointsUpTo;  // the most data points drawn: a stratified sample of more rows
    int threads = 0;
    bool boxes = false;
    bool quiet = false;  // accepted as every command accepts it; plot shows no progress
    DataOptions data;
    VotingOption voting;
};

// The picture format that the file name's ending names, in any letter case: "png", "svg", or
// empty for another ending.
std::string formatOfName(const std::string& path) {
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return ending == ".png" || ending == ".svg" ? ending.substr(1) : "";
}

// The format to write: --format, else the one the name's ending names; a UsageError for a name
// that names neither, which would otherwise get a PNG under another format's name.
std::string pictureFormat(const PlotCommand& command) {
    if (!command.format.empty()) return command.format;
    const std::string named = formatOfName(command.picturePath);
    if (named.empty())
        throw UsageError("-o " + command.picturePath +
                         ": the picture is PNG or SVG, named by its ending .png or .svg; give --format png or "
                         "--format svg for another name");
    return named;
}

// The rows to draw as points, at most count of them, ascending: every row when there are that
// few; otherwise a sample stratified by class (each class, and the rows without a label, its
// share of count by largest remainder), evenly spaced through each class's rows in file order.
std::vector<std::size_t> drawnRows(const std::vector<int>& classes, std::size_t rows, std::size_t count) {
    std::vector<std::size_t> drawn;
    if (rows <= count) {
        for (std::size_t r = 0; r < rows; ++r) drawn.push_back(r);
        return drawn;
    }
    std::map<int, std::vector<std::size_t>> strata;  // kNoAnswer for the rows without a label
    for (std::size_t r = 0; r < rows; ++r) strata[classes.empty() ? kNoAnswer : classes[r]].push_back(r);
    std::vector<std::pair<std::size_t, const std::vector<std::size_t>*>> quotas;
    std::vector<std::pair<double, std::size_t>> remainders;  // (share beyond the quota, stratum)
    std::size_t given = 0;
    for (const auto& [k, members] : strata) {
        const double share = double(count) * double(members.size()) / double(rows);
        quotas.push_back({static_cast<std::size_t>(share), &members});
        given += quotas.back().first;
        remainders.push_back({share - std::floor(share), quotas.size() - 1});
    }
    std::stable_sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t n = 0; given < count; ++n, ++given) ++quotas[remainders[n].second].first;
    for (const auto& [quota, members] : quotas)
        for (std::size_t i = 0; i < quota; ++i)
            drawn.push_back((*members)[static_cast<std::size_t>((i + 0.5) * double(members->size()) / double(quota))]);
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

// The map shows the unit square of scaled features widened by this share of its side on each
// side, so that points on the edges of the training range are drawn whole.
constexpr double kMargin = 0.04;

// A place in the unit square as a place on the map.
double onMap(double unit) { return (unit + kMargin) / (1 + 2 * kMargin); }

// The axis over the map: the margin beyond the feature's range at both ends.
Axis overMap(Axis axis) {
    const double margin = kMargin * (axis.high - axis.low);
    axis.low -= margin;
    axis.high += margin;
    return axis;
}

// Feature i as the model scales it: the unit square's edges are the training range's ends. Its
// name is the data's header for it, else the model's (data without a header row), else "feature N".
Axis axisOf(const Table& table, const Model& model, int i) {
    Axis axis;
    const auto at = static_cast<std::size_t>(i);
    const std::vector<std::string>& names = at < table.columns.names.size() ? table.columns.names : model.columns.names;
    axis.name = at < names.size() ? names[at] : "feature " + std::to_string(i + 1);
    const Scaler& scaler = model.scaler;
    if (scaler.enabled()) {
        axis.low = scaler.min()[at];
        // A constant feature keeps its distance from the minimum, as the scaling does.
        axis.high = scaler.max()[at] > scaler.min()[at] ? double(scaler.max()[at]) : axis.low + 1.0;
    }
    return axis;
}

// "petals.csv: fuzzy, vigilance 0.7, 6 nodes, accuracy 96.0% (144/150)"
std::string titleOf(const PlotCommand& command, const Classifier& classifier, const Outcome* outcome) {
    const artmap& first = classifier.network(0);
    std::string title = std::filesystem::path(command.dataPath).filename().string() + ": " +
                        artmap::modelName(first.getNetworkType());
    if (classifier.voters() > 1) title += ", " + std::to_string(classifier.voters()) + " voters";
    title += ", vigilance " + formatFloat(first.getRhoBar()) + ", " + std::to_string(classifier.committedNodes()) +
             " nodes";
    if (outcome)
        title += ", accuracy " + percent(outcome->accuracy()) + " (" + std::to_string(outcome->correct()) + "/" +
                 std::to_string(outcome->total()) + ")";
    return title;
}

void runPlot(const PlotCommand& command) {
    refuseOutputsOverInputs({command.modelPath, command.dataPath}, {command.picturePath});
    const bool svg = pictureFormat(command) == "svg";
    Model model = loadModel(command.modelPath);
    Classifier& classifier = model.classifier;
    classifier.setVoting(command.voting.rule());
    if (classifier.features() != 2)
        throw DataError(command.modelPath + ": plot needs a model of two features; this one has " +
                        std::to_string(classifier.features()));
    const Table table = readTable(command.dataPath, command.data.readOptions(2, model.columns, command.modelPath));
    noteIgnoredColumns(std::cerr, table, command.modelPath);
    const std::vector<int> classes = encodeKnownLabels(table, model.labels);
    const std::vector<float> points = scaleTable(model.scaler, table);

    Figure figure(decisionRegions(classifier, command.size, command.threads, kMargin));
    const Axis x = axisOf(table, model, 0);
    const Axis y = axisOf(table, model, 1);
    figure.x = overMap(x);
    figure.y = overMap(y);
    figure.pointRadius = std::max(2.0, command.size / 120.0);
    figure.pointOpacity = kPointOpacity;
    Outcome outcome(classifier.classes());
    // The rows answered as test answers them.
    const std::vector<int> decisions =
        classes.empty() ? std::vector<int>() : predictRows(classifier, points.data(), table.rows(), command.threads);
    for (std::size_t r = 0; r < classes.size(); ++r) outcome.add(classes[r], decisions[r]);
    for (const std::size_t r : drawnRows(classes, table.rows(), static_cast<std::size_t>(command.points)))
        figure.points.push_back({onMap(points[2 * r]), onMap(points[2 * r + 1]), classes.empty() ? kNoAnswer : classes[r]});
    figure.title = titleOf(command, classifier, classes.empty() ? nullptr : &outcome);
    addClassLegend(figure, model.labels);
    if (classes.empty()) figure.legend.push_back({LegendKind::Unlabelled, "row without a label"});
    if (command.boxes) {
        figure.boxes = nodeBoxes(classifier, model.labels, x, y);
        for (NodeBox& box : figure.boxes)
            for (double* corner : {&box.left, &box.bottom, &box.right, &box.top}) *corner = onMap(*corner);
        addBoxLegend(figure);
    }

    const Layout layout = layoutOf(figure);
    if (svg)
        replaceFile(command.picturePath, [&figure](std::ostream& out) { out << svgOf(figure); });
    else
        writePng(command.picturePath, renderFigure(figure));
    if (!classes.empty()) std::cout << accuracyLine(outcome) << '\n';
    std::cout << "Saved " << command.picturePath << " (" << (svg ? "SVG, " : "") << layout.width << " x "
              << layout.height << " pixels, ";
    if (figure.points.size() < table.rows()) std::cout << figure.points.size() << " of ";
    std::cout << table.rows() << " points";
    if (command.boxes) std::cout << ", " << figure.boxes.size() << " node boxes";
    std::cout << ")\n";
}

}  // namespace

void addPlotCommand(CLI::App& app) {
    auto command = std::make_shared<PlotCommand>();
    CLI::App* plot = addCommand(
        app, "plot",
        "Draw a two-feature model's decision regions, with the rows of DATA as points (in their class colours), a "
        "title (data, model, vigilance, nodes, and the accuracy on DATA when it has labels), axes in the data's "
        "units named from its header, and a legend. Colours: ten hues for the first ten classes; beyond ten the "
        "hues repeat and the points change shape: squares for classes 11 to 20, triangles for 21 to 30, diamonds "
        "for 31 to 40, then discs again.");
    addQuiet(*plot, command->quiet);
    plot->add_option("MODEL", command->modelPath, "Model file of two features")->required();
    plot->add_option("DATA", command->dataPath, "Data with the model's two features, with or without labels")
        ->required();
    plot->add_option("-o,--output", command->picturePath, "Picture file to write")->required()->type_name("FILE");
    plot->add_option("--format", command->format,
                     "Picture format: png or svg (default: the one FILE's ending .png or .svg names; another "
                     "ending needs --format)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"png", "svg"}).description(""));
    plot->add_option("--size", command->size,
                     withDefault("Width and height of the map in pixels, 16 to 4096; " + bandsText(), command->size))
        ->type_name("PIXELS")
        ->transform(wholeNumber(16, 4096));
    plot->add_option("--points", command->points,
                     withDefault("Draw at most N rows of DATA as points: all of them when there are that few, else "
                                 "a sample stratified by class (the title's accuracy still counts every row)",
                                 command->points))
        ->type_name("N")
        ->transform(wholeNumber(1, 1 << 30));
    plot->add_flag("--boxes", command->boxes,
                   "Outline each committed node's box (of every voter's network) in its class colour, from its "
                   "lower corner (1 minus the bottom-up thresholds of the two features) to its upper corner (the "
                   "complement thresholds), in data units; a box of one point is a cross. The thresholds of "
                   "distrib-trained networks are not boxes in the same sense; they are drawn the same way.");
    addVoting(*plot, command->voting);
    addThreads(*plot, command->threads, "Threads that share the pixels");
    addDataOptions(*plot, command->data);
    plot->callback([command] { runPlot(*command); });
}

}  // namespace cli
