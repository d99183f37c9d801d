// Fuzzes the tool's model-file reader. The input is the whole file. A refusal must be one
// clear line naming the file; an accepted model must agree with itself (labels, scaling and
// every network sized for the declared features and classes) and each network must give
// finite outputs for a test row.
#include <cmath>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "fuzz_support.h"
#include "model_file.h"

namespace {

using fuzz::require;

void checkModel(cli::Model& model) {
    cli::Classifier& classifier = model.classifier;
    const int features = classifier.features();
    require(static_cast<int>(model.labels.size()) == classifier.classes(), "a label per class");
    require(model.scaler.features() == features, "scaling ranges for every feature");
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
        cli::Model model = cli::loadModel(file.path());
        checkModel(model);
    } catch (const cli::DataError& refusal) {
        fuzz::requireClearRefusal(refusal.what(), file.path());
    }
    return 0;
}
