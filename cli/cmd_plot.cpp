// artmap plot MODEL DATA -o FILE.png: a two-feature model's decision regions with DATA on top.
#include <algorithm>
#include <iostream>
#include <memory>

#include "commands.h"
#include "errors.h"
#include "image.h"
#include "model_file.h"
#include "options.h"

namespace cli {

namespace {

struct PlotCommand {
    std::string modelPath;
    std::string dataPath;
    std::string picturePath;
    int size = 400;
    DataOptions data;
};

// The picture is written last, so a model or data file that cannot be used throws before the PNG
// is touched.
void runPlot(const PlotCommand& command) {
    Model model = loadModel(command.modelPath);
    // The two features become the x and y of the picture, so other models are refused before the
    // data is read.
    if (model.classifier.features() != 2)
        throw DataError(command.modelPath + ": plot needs a model of two features; this one has " +
                        std::to_string(model.classifier.features()));
    const Table table = readTable(command.dataPath, command.data.readOptions(2, model.columns, command.modelPath));
    const std::vector<int> classes = encodeKnownLabels(table, model.labels);
    // Uses the scaler stored with the model, so the points land in the same unit square as the
    // regions; one fitted to DATA could shift them.
    const std::vector<float> points = model.scaler.apply(table);

    Image image = decisionRegions(model.classifier, command.size);
    // The dots grow with the picture: 400 pixels give about 3.3 and 480 give 4, while sizes below
    // 240 stay at 2 so that points remain visible.
    const double radius = std::max(2.0, command.size / 120.0);
    // Row r has its two coordinates at 2r and 2r + 1. When classes is empty, each point gets the
    // colour of kNoAnswer.
    for (std::size_t r = 0; r < table.rows(); ++r)
        image.disc(points[2 * r], points[2 * r + 1], radius, pointColor(classes.empty() ? kNoAnswer : classes[r]),
                   Color{40, 40, 40});
    writePng(command.picturePath, image);
    std::cout << "Saved " << command.picturePath << " (" << command.size << " x " << command.size << " pixels, "
              << table.rows() << " points)\n";
}

}  // namespace

void addPlotCommand(CLI::App& app) {
    // Parsing fills these fields after this function has returned; the callback's copy of the
    // shared pointer keeps them alive until then.
    auto command = std::make_shared<PlotCommand>();
    CLI::App* plot = addCommand(app, "plot",
                                "Draw a two-feature model's decision regions over the unit square of scaled "
                                "features, with the rows of DATA as points");
    plot->add_option("MODEL", command->modelPath, "Model file of two features")->required();
    plot->add_option("DATA", command->dataPath, "Data with the model's two features, with or without labels")
        ->required();
    plot->add_option("-o,--output", command->picturePath, "PNG file to write")->required()->type_name("FILE.png");
    // The limits stand both in the help text and in the check, so a change must be made in both.
    plot->add_option("--size", command->size,
                     withDefault("Width and height of the picture in pixels, 16 to 4096", command->size))
        ->type_name("PIXELS")
        ->check(CLI::Range(16, 4096).description(""));
    addDataOptions(*plot, command->data);
    plot->callback([command] { runPlot(*command); });
}

}  // namespace cli
