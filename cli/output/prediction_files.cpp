/*
 * Writes per-row results through writeOutput, so that "-" goes to standard output, and offers a
 * check that the no-answer text is not also a class label.
 */
#include "prediction_files.h"

#include <model/classifier.h>
#include <model/errors.h>
#include <model/numbers.h>

#include <algorithm>

#include "files.h"
#include "layers.h"

namespace cli {

namespace {

// A label as a CSV cell: quoted when it holds a separator, a quote or a line break.
std::string csvCell(const std::string& text) {
    // Text that trim would change is quoted too, so that its ends stay part of the cell.
    if (text.find_first_of(",\"\r\n") == std::string::npos && trim(text) == text) return text;
    std::string cell = "\"";
    // A quote inside the cell is doubled: a"b becomes "a""b".
    for (const char ch : text) cell += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return cell + "\"";
}

}  // namespace

void checkNoAnswerLabel(const std::string& noAnswer, const std::vector<std::string>& labels,
                        const std::string& source) {
    if (std::find(labels.begin(), labels.end(), noAnswer) != labels.end())
        throw UsageError("--no-answer-label " + noAnswer + ": " + source + " has a class of that label; choose " +
                         "another text for rows with no answer");
}

void writePredictions(const std::string& path, const std::vector<int>& predicted,
                      const std::vector<std::string>& labels, const std::string& noAnswer) {
    writeOutput(path, [&](std::ostream& out) {
        // A prediction other than kNoAnswer must be a valid index into labels.
        for (const int k : predicted) out << (k == kNoAnswer ? noAnswer : labels[static_cast<std::size_t>(k)]) << '\n';
    });
}

void writeOutputs(const std::string& path, const std::vector<double>& outputs, const std::vector<std::string>& labels) {
    writeOutput(path, [&](std::ostream& out) {
        for (std::size_t k = 0; k < labels.size(); ++k) out << (k ? "," : "") << csvCell(labels[k]);
        out << '\n';
        // outputs is flat, one row after another. With 3 labels, the values at indices 2 and 5 end
        // their lines, as 3 and 6 are multiples of 3; the others are followed by a comma.
        for (std::size_t i = 0; i < outputs.size(); ++i)
            out << formatDouble(outputs[i]) << ((i + 1) % labels.size() == 0 ? '\n' : ',');
    });
}

}  // namespace cli
