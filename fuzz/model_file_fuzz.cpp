// Fuzzes the tool's model-file reader. The input is the whole file. A refusal must be one
// clear line naming the file; an accepted model must agree with itself (labels, scaling and
// every network sized for the declared features and classes, the training data's columns
// consistent) and each network must give finite outputs for a test row.
#include <model/errors.h>
#include <model/model_file.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

using fuzz::require;

// The training data's columns, which the readers of the model's data rely on: none known,
// or one per feature, ascending within the count, none of them the label's.
void checkColumns(const artmap_model::Columns& columns, int features) {
    if (columns.source == artmap_model::Columns::Source::Unknown) return;
    const std::vector<int>& kept = columns.features;
    require(kept.size() == static_cast<std::size_t>(features), "a column for every feature");
    for (std::size_t i = 0; i < kept.size(); ++i)
        require(kept[i] >= (i == 0 ? 1 : kept[i - 1] + 1) && kept[i] <= columns.count,
                "feature columns ascending within the count");
    require(columns.names.empty() || columns.names.size() == kept.size(), "a name for every feature, or none");
    const bool csv = columns.source == artmap_model::Columns::Source::Csv;
    require(csv ? columns.label >= 1 && columns.label <= columns.count : columns.label == 0,
            "a CSV label column within the count, none for LIBSVM");
    require(std::find(kept.begin(), kept.end(), columns.label) == kept.end(), "the label column holds no feature");
}

void checkModel(artmap_model::Model& model) {
    artmap_model::Classifier& classifier = model.classifier;
    const int features = classifier.features();
    checkColumns(model.columns, features);
    require(static_cast<int>(model.labels.size()) == classifier.classes(), "a label per class");
    require(model.scaler.features() == features, "scaling ranges for every feature");
    for (const std::vector<double>& quantiles : model.scaler.quantiles())
        require(quantiles.size() >= 2 && quantiles.size() == model.scaler.quantiles().front().size() &&
                    std::is_sorted(quantiles.begin(), quantiles.end()),
                "as many quantiles for every feature, at least 2, ascending");
    if (model.scaler.enabled()) {
        const std::vector<double> row(static_cast<std::size_t>(features), 0.5);
        std::vector<float> scaled(row.size());
        model.scaler.scaleRows(row.data(), 1, scaled.data());
        for (const float value : scaled) require(value >= 0.0f && value <= 1.0f, "scaled values lie in [0, 1]");
    }
    for (int v = 0; v < classifier.voters(); ++v)
        require(classifier.network(v).getM() == features && classifier.network(v).getL() == classifier.classes(),
                "every network has the model's dimensions");
    const std::vector<float> middle(static_cast<std::size_t>(features), 0.5f);
    for (int v = 0; v < classifier.voters(); ++v) {
        artmap& network = classifier.network(v);
        network.test(middle.data());
        for (int k = 0; k < classifier.classes(); ++k)
            require(std::isfinite(network.getOutput(k)), "a loaded network gives finite outputs");
        require(network.getMaxOutputIndex() < classifier.classes(), "a network's best class is one of the model's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFile file;
    file.fill(data, size);
    try {
        artmap_model::Model model = artmap_model::loadModel(file.path());
        checkModel(model);
    } catch (const artmap_model::DataError& refusal) {
        fuzz::requireClearRefusal(refusal.what(), file.path());
    }
    return 0;
}
