// The files of per-row results that test and eval write: predicted labels and class outputs.
#ifndef ARTMAP_CLI_PREDICTION_FILES_H
#define ARTMAP_CLI_PREDICTION_FILES_H

#include <string>
#include <vector>

namespace cli {

// The text written for a row with no answer unless --no-answer-label sets another.
constexpr const char* kNoAnswerLabel = "NA";

// A UsageError when the no-answer text is one of the labels, so that the file could not tell
// them apart; source names where the labels come from.
void checkNoAnswerLabel(const std::string& noAnswer, const std::vector<std::string>& labels,
                        const std::string& source);

// One predicted label per line (noAnswer for kNoAnswer), to path or, for "-", to standard output.
void writePredictions(const std::string& path, const std::vector<int>& predicted,
                      const std::vector<std::string>& labels, const std::string& noAnswer);

// outputs: labels.size() values per row, written as CSV under a header of the labels.
void writeOutputs(const std::string& path, const std::vector<double>& outputs, const std::vector<std::string>& labels);

}  // namespace cli

#endif
