// The files of per-row results that test and eval write: predicted labels and class outputs.
#ifndef ARTMAP_CLI_PREDICTION_FILES_H
#define ARTMAP_CLI_PREDICTION_FILES_H

#include <string>
#include <vector>

namespace cli {

// One predicted label per line (an empty line for kNoAnswer), to path or, for "-", to
// standard output.
void writePredictions(const std::string& path, const std::vector<int>& predicted,
                      const std::vector<std::string>& labels);

// outputs: labels.size() values per row, written as CSV under a header of the labels.
void writeOutputs(const std::string& path, const std::vector<double>& outputs, const std::vector<std::string>& labels);

}  // namespace cli

#endif
