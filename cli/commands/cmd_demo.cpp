// artmap demo: the circle-in-the-square benchmark for each of the four models.
#include <model/answers.h>
#include <model/errors.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>

#include "commands.h"
#include "layers.h"
#include "option_checks.h"
#include "options.h"
#include "output/report.h"
#include "pictures/figure.h"

namespace cli {

namespace {

// The centred circle of area 1/2.
constexpr double kCentre = 0.5;
// From pi * r^2 = 0.5, r is about 0.399, so the circle lies wholly inside the square and both
// classes are equally likely.
const double kRadius = std::sqrt(0.5 / kPi);

// The initial values double as the defaults in the help text, which addDemoCommand reads from a
// fresh object before parsing.
struct DemoCommand {
    std::string outDir = ".";
    std::uint32_t seed = 1;
    int trainSize = 1000;
    int testSize = 10000;
    int size = 400;
    int threads = 0;
};

// Points uniform in the unit square, two floats each; class 1 inside the circle, 0 outside.
struct Points {
    // Point n has its coordinates at 2n and 2n + 1 and its class at classes[n], so the two vectors
    // must grow together.
    std::vector<float> xy;
    std::vector<int> classes;
};

// Takes the generator by reference and advances it by two draws per point, so a following call
// continues the sequence instead of repeating it.
Points circleInSquare(int count, std::mt19937& generator) {
    Points points;
    for (int n = 0; n < count; ++n) {
        // 24 random bits give every float of [0, 1) on the 2^-24 grid, the same on every platform.
        const float x = static_cast<float>(generator() >> 8) * 0x1p-24f;
        // Drawing x and y in separate statements fixes their order; as arguments of one call, the
        // order would be up to the compiler.
        const float y = static_cast<float>(generator() >> 8) * 0x1p-24f;
        points.xy.insert(points.xy.end(), {x, y});
        const double dx = x - kCentre;
        const double dy = y - kCentre;
        // Compares squares, so no root is needed: (0.8, 0.7) gives 0.09 + 0.04 = 0.13, below 0.5 /
        // pi, about 0.159, and is class 1. The strict comparison puts a point exactly on the
        // circle outside.
        points.classes.push_back(dx * dx + dy * dy < kRadius * kRadius ? 1 : 0);
    }
    return points;
}

// The decision regions with the true circle on top, titled with the model's accuracy on the test points.
Figure figureOf(Classifier& classifier, const std::string& model, const Outcome& outcome, int size, int threads) {
    Figure figure(decisionRegions(classifier, size, threads));
    figure.map.circle(kCentre, kCentre, kRadius, kBoundary);
    figure.title = "Circle in the square: " + model + ", " + std::to_string(classifier.committedNodes()) +
                   " nodes, accuracy " + percent(outcome.accuracy());
    figure.x.name = "x";
    figure.y.name = "y";
    // The names are in the order of the class numbers that circleInSquare assigns, 0 outside and 1
    // inside; swapping them would mislabel the regions.
    addClassLegend(figure, {"outside", "inside"});
    figure.legend.push_back({LegendKind::Boundary, "true boundary"});
    return figure;
}

void runDemo(const DemoCommand& command) {
    std::mt19937 generator(command.seed);
    const Points train = circleInSquare(command.trainSize, generator);
    // Drawn after the training points from the same generator, so another training size also
    // changes the test points, even with the same seed.
    const Points test = circleInSquare(command.testSize, generator);
    std::error_code ec;
    // With an error_code the call does not throw for a file system error, which lets the message
    // below name the folder; a folder that already exists is no error. Doing this first means a
    // bad path shows before any training.
    std::filesystem::create_directories(command.outDir, ec);
    if (ec) throw DataError(command.outDir + ": cannot make the folder (" + ec.message() + ")");

    std::cout << "Circle in the square: " << command.trainSize << " training points (one pass), " << command.testSize
              << " test points, seed " << command.seed << '\n';
    std::printf("%-8s %9s %9s %6s %10s %10s  %s\n", "model", "accuracy", "no answer", "nodes", "train", "test",
                "picture");
    // Shows the heading before the first model trains, even when the output goes to a pipe and is
    // fully buffered.
    std::fflush(stdout);
    for (const auto type : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        const char* model = artmap::modelName(type);
        // A fresh classifier for each model, with two features, two classes and one voter, so
        // nothing learned carries over to the next.
        Classifier classifier(2, 2, 1, {{"Model", model}});
        artmap& network = classifier.network(0);

        ProgressSink silent;
        const double trainSeconds = trainNetwork(network, 0, train.xy.data(), train.classes.data(),
                                                 allRows(train.classes.size()), TrainPlan(), silent)
                                        .seconds;

        Outcome outcome(2);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int> decisions =
            predictRows(classifier, test.xy.data(), test.classes.size(), command.threads);
        // Read before the outcomes are tallied, so the test time covers only the predictions.
        const double testSeconds = secondsSince(start);
        // Decisions come back in row order, so entry n belongs to test point n. It may be
        // kNoAnswer, which is not a class number.
        for (std::size_t n = 0; n < decisions.size(); ++n) outcome.add(test.classes[n], decisions[n]);

        // The model's name keeps the pictures apart in one folder; a second run with the same
        // folder writes to the same paths.
        const std::string picture =
            (std::filesystem::path(command.outDir) / ("circle-" + std::string(model) + ".png")).string();
        writePng(picture, renderFigure(figureOf(classifier, model, outcome, command.size, command.threads)));

        // The temporary strings behind c_str() live until the end of this statement, so printf can
        // still read them. The column widths must match those of the heading.
        std::printf("%-8s %9s %9ld %6d %10s %10s  %s\n", model, percent(outcome.accuracy()).c_str(), outcome.noAnswer(),
                    network.getC(), duration(trainSeconds).c_str(), duration(testSeconds).c_str(), picture.c_str());
        // Makes each finished row visible before the next model starts training.
        std::fflush(stdout);
    }
}

}  // namespace

void addDemoCommand(CLI::App& app) {
    // The callback shares this object, since parsing fills it and runDemo reads it after this
    // function has returned.
    auto command = std::make_shared<DemoCommand>();
    CLI::App* demo = addCommand(app, "demo",
                                "Train each model in one pass on points of the circle-in-the-square problem, test "
                                "it, and draw its decision regions (circle-MODEL.png)");
    demo->add_option("--out", command->outDir, withDefault("Folder for the pictures", command->outDir))
        ->type_name("DIR");
    // The upper limit is the largest value the 32-bit seed field can hold.
    demo->add_option("--seed", command->seed, withDefault("Seed of the random points", command->seed))
        ->type_name("SEED")
        ->transform(wholeNumber(0, UINT32_MAX));
    demo->add_option("--train-size", command->trainSize, withDefault("Training points", command->trainSize))
        ->type_name("N")
        ->transform(wholeNumber(1, 10000000));
    demo->add_option("--test-size", command->testSize, withDefault("Test points", command->testSize))
        ->type_name("N")
        ->transform(wholeNumber(1, 100000000));
    demo->add_option("--size", command->size,
                     withDefault("Width and height of each picture's map in pixels, 16 to 4096; " + bandsText(),
                                 command->size))
        ->type_name("PIXELS")
        ->transform(wholeNumber(16, 4096));
    addThreads(*demo, command->threads, "Threads that share the test points and pixels");
    demo->callback([command] { runDemo(*command); });
}

}  // namespace cli
