/*
 * Tallies predictions against true classes, derives scores from the tally, and formats the results
 * as text or JSON. The add methods fill the matrix counts_ along with total_ and correct_;
 * accuracy comes from the two totals, while balanced accuracy, macro F1 and the no-answer count
 * are summed from the matrix on demand. Metric links a score's name to its calculation through
 * parseMetric and metricOf. The printing functions read the tally through count() and leave it
 * unchanged.
 */
#include "report.h"

#include <model/classifier.h>
#include <readers/dataset.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "layers.h"
#include "pictures/utf8.h"

namespace cli {

namespace {

// The columns a code point takes on a terminal: 0 for combining marks and zero-width spaces,
// 2 for East Asian wide and full-width characters and emoji, 1 otherwise.
int columnsOf(char32_t c) {
    const auto within = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
    if (within(0x300, 0x36F) || within(0x1AB0, 0x1AFF) || within(0x1DC0, 0x1DFF) || within(0x200B, 0x200F) ||
        within(0x20D0, 0x20FF) || within(0xFE00, 0xFE0F) || within(0xFE20, 0xFE2F))
        return 0;
    if (within(0x1100, 0x115F) || within(0x2E80, 0x303E) || within(0x3041, 0x33FF) || within(0x3400, 0x4DBF) ||
        within(0x4E00, 0x9FFF) || within(0xA000, 0xA4CF) || within(0xAC00, 0xD7A3) || within(0xF900, 0xFAFF) ||
        within(0xFE30, 0xFE4F) || within(0xFF00, 0xFF60) || within(0xFFE0, 0xFFE6) || within(0x1F300, 0x1F64F) ||
        within(0x1F900, 0x1F9FF) || within(0x20000, 0x3FFFD))
        return 2;
    return 1;
}

// The columns text takes on a terminal; a byte that is not valid UTF-8 takes one.
std::size_t displayWidth(const std::string& text) {
    // Bytes would mislead here: two Chinese characters from the 0x4E00 range are 6 bytes in UTF-8
    // but take 4 columns.
    std::size_t width = 0;
    for (const char32_t c : displayedCodePoints(text)) width += static_cast<std::size_t>(columnsOf(c));
    return width;
}

// text with blanks before it (right-aligned) or after it (left-aligned) up to width columns.
std::string padded(const std::string& text, std::size_t width, bool left) {
    // The sizes are unsigned, so min keeps the difference from wrapping round when text is wider
    // than width; such text comes back whole, without blanks.
    const std::string blanks(width - std::min(width, displayWidth(text)), ' ');
    return left ? text + blanks : blanks + text;
}

}  // namespace

// The matrix is stored row by row in one vector, each row holding a cell per class and one for no
// answer. With 3 classes there are 12 cells, and the row of class 2 starts at index 8.
Outcome::Outcome(int classes)
    : classes_(classes), counts_(static_cast<std::size_t>(classes) * static_cast<std::size_t>(classes + 1), 0) {}

void Outcome::add(int truth, int predicted) {
    // A label outside the matrix has no row to count in. Raising total_ alone lowers accuracy,
    // while balanced accuracy and macro F1, which read the matrix, do not see the row.
    if (truth == kUnseenLabel) {
        ++total_;
        return;
    }
    const int column = predicted == kNoAnswer ? classes_ : predicted;
    ++counts_[static_cast<std::size_t>(truth) * static_cast<std::size_t>(classes_ + 1) +
              static_cast<std::size_t>(column)];
    ++total_;
    if (predicted == truth) ++correct_;
}

void Outcome::add(const Outcome& other) {
    // Both tallies must have the same number of classes, or the cells would not line up.
    for (std::size_t n = 0; n < counts_.size(); ++n) counts_[n] += other.counts_[n];
    total_ += other.total_;
    correct_ += other.correct_;
}

long Outcome::count(int truth, int column) const {
    return counts_[static_cast<std::size_t>(truth) * static_cast<std::size_t>(classes_ + 1) +
                   static_cast<std::size_t>(column)];
}

double Outcome::balancedAccuracy() const {
    double recalls = 0;
    int counted = 0;
    for (int k = 0; k < classes_; ++k) {
        long rows = 0;
        for (int column = 0; column <= classes_; ++column) rows += count(k, column);
        // A class without rows has no recall, so it is left out rather than counted as 0. With 3
        // of 4 rows right in one class and 1 of 2 in another, the result is (0.75 + 0.5) / 2 =
        // 0.625.
        if (rows == 0) continue;
        recalls += double(count(k, k)) / double(rows);
        ++counted;
    }
    return counted > 0 ? recalls / counted : 0.0;
}

double Outcome::macroF1() const {
    double scores = 0;
    int counted = 0;
    for (int k = 0; k < classes_; ++k) {
        long rows = 0;
        long answers = 0;
        // This sum takes in the no-answer column, so unanswered rows lower the score of their true
        // class. The next one stops before it and counts how often k was the answer.
        for (int other = 0; other <= classes_; ++other) rows += count(k, other);
        for (int other = 0; other < classes_; ++other) answers += count(other, k);
        // Skipping a class that is neither true nor predicted anywhere also avoids dividing by
        // zero. A class with 4 rows, 5 answers and 3 hits scores 6 / 9, about 0.67.
        if (rows + answers == 0) continue;
        // 2 TP / (2 TP + FP + FN), with FP + FN = answers + rows - 2 TP.
        scores += 2.0 * double(count(k, k)) / double(rows + answers);
        ++counted;
    }
    return counted > 0 ? scores / counted : 0.0;
}

const char* metricName(Metric metric) {
    switch (metric) {
        case Metric::accuracy: return "accuracy";
        case Metric::balancedAccuracy: return "balanced_accuracy";
        case Metric::macroF1: return "macro_f1";
    }
    return "";
}

bool parseMetric(const std::string& name, Metric& metric) {
    // The names come from metricName, so reading and printing cannot drift apart. metric keeps its
    // value when no name matches, but a new metric must be added to this list to be accepted.
    for (const Metric each : {Metric::accuracy, Metric::balancedAccuracy, Metric::macroF1}) {
        if (name != metricName(each)) continue;
        metric = each;
        return true;
    }
    return false;
}

double metricOf(const Outcome& outcome, Metric metric) {
    switch (metric) {
        case Metric::accuracy: return outcome.accuracy();
        case Metric::balancedAccuracy: return outcome.balancedAccuracy();
        case Metric::macroF1: return outcome.macroF1();
    }
    return 0.0;
}

long Outcome::noAnswer() const {
    long none = 0;
    for (int k = 0; k < classes_; ++k) none += count(k, classes_);
    return none;
}

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    // An empty plural means one + "s". A count of 0 takes the plural, as in "0 voters".
    return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

std::string percent(double share) {
    char text[32];
    // The decimal is rounded, so a share of 0.9996 reads "100.0%" although something was missed;
    // accuracyLine gives the counts beside it.
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
    return text;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

double standardDeviation(const std::vector<double>& values) {
    if (values.size() < 2) return 0;
    const double centre = mean(values);
    double squares = 0;
    for (const double v : values) squares += (v - centre) * (v - centre);
    // The divisor is one less than the number of values, which is why fewer than two return early.
    // For 1, 2 and 3 the squares sum to 2, and the root of 2 / 2 gives 1.
    return std::sqrt(squares / double(values.size() - 1));
}

std::string duration(double seconds) {
    const char* unit = "s";
    // The smallest unit is tested first, since a time below a millisecond is also below a second.
    // 0.00085 becomes 850 with the unit "us".
    if (seconds < 1e-3) {
        seconds *= 1e6;
        unit = "us";
    } else if (seconds < 1.0) {
        seconds *= 1e3;
        unit = "ms";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", seconds, unit);
    return text;
}

std::string accuracyLine(const Outcome& outcome) {
    return "Accuracy = " + percent(outcome.accuracy()) + " (" + std::to_string(outcome.correct()) + "/" +
           std::to_string(outcome.total()) + ")";
}

void printConfusion(std::ostream& out, const Outcome& outcome, const std::vector<std::string>& labels) {
    if (outcome.classes() > kMostPrintedClasses) {
        out << "Confusion matrix not shown: " << outcome.classes() << " classes, more than " << kMostPrintedClasses
            << " (--format json gives it)\n";
        return;
    }
    std::size_t width = 4;  // "none"
    for (const std::string& label : labels) width = std::max(width, displayWidth(label));
    // One width serves every column, so it has to fit the longest label and the longest count,
    // those of the no-answer column included. The matrix is measured in full before anything is
    // printed.
    for (int k = 0; k <= outcome.classes(); ++k)
        for (int t = 0; t < outcome.classes(); ++t) width = std::max(width, std::to_string(outcome.count(t, k)).size());
    out << "Confusion matrix (rows: true class, columns: predicted class, none: no answer)\n";
    out << padded("", width, false);
    for (const std::string& label : labels) out << "  " << padded(label, width, false);
    out << "  " << padded("none", width, false) << '\n';
    for (int t = 0; t < outcome.classes(); ++t) {
        // Row labels are left-aligned and the numbers right-aligned. labels needs an entry for
        // each class, in class order.
        out << padded(labels[static_cast<std::size_t>(t)], width, true);
        for (int k = 0; k <= outcome.classes(); ++k) out << "  " << padded(std::to_string(outcome.count(t, k)), width, false);
        out << '\n';
    }
}

void writeConfusion(JsonWriter& json, const Outcome& outcome) {
    // json must be inside an open object, as this writes a key and then its array. Unlike the text
    // form, it has no limit on the number of classes.
    json.key("confusion").beginArray();
    for (int t = 0; t < outcome.classes(); ++t) {
        json.beginArray();
        for (int k = 0; k <= outcome.classes(); ++k) json.value(outcome.count(t, k));
        json.endArray();
    }
    json.endArray();
}

void writeLabels(JsonWriter& json, const std::vector<std::string>& labels) {
    json.key("labels").beginArray();
    for (const std::string& label : labels) json.value(label);
    json.endArray();
}

}  // namespace cli
