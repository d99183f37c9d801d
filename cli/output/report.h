// Tallies of predictions against true classes, and their text and JSON forms.
#ifndef ARTMAP_CLI_REPORT_H
#define ARTMAP_CLI_REPORT_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "json.h"

namespace cli {

// A confusion matrix with true classes as rows and predicted classes as columns, plus a
// last column for rows that got no answer.
class Outcome {
public:
    explicit Outcome(int classes);

    // predicted may be kNoAnswer; truth may be kUnseenLabel, a row scored wrong that no row of
    // the matrix holds.
    void add(int truth, int predicted);
    void add(const Outcome& other);

    int classes() const { return classes_; }
    long total() const { return total_; }
    long correct() const { return correct_; }
    long noAnswer() const;
    double accuracy() const { return total_ > 0 ? double(correct_) / double(total_) : 0.0; }
    long count(int truth, int column) const;  // column classes() for no answer
    // scikit-learn's balanced accuracy: the mean recall over the classes that have rows; a row
    // without an answer counts as wrong.
    double balancedAccuracy() const;
    // scikit-learn's macro F1: the mean of 2 TP / (2 TP + FP + FN) over the classes that are
    // either a row's class or a row's answer; a row without an answer is a false negative.
    double macroF1() const;

private:
    int classes_;
    std::vector<long> counts_;
    long total_ = 0;
    long correct_ = 0;
};

// How tune chooses the best setting; parseMetric takes the names and returns false for others.
enum class Metric { accuracy, balancedAccuracy, macroF1 };
const char* metricName(Metric metric);  // "accuracy", "balanced_accuracy", "macro_f1"
bool parseMetric(const std::string& name, Metric& metric);
double metricOf(const Outcome& outcome, Metric metric);

// "Accuracy = 97.3% (146/150)"
std::string accuracyLine(const Outcome& outcome);

// "1 voter", "3 voters"; "1 class", "3 classes" with the plural given.
std::string counted(std::size_t count, const std::string& one, const std::string& many = "");

// A percentage with one decimal, "97.3%".
std::string percent(double share);

// The seconds passed since start.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean of values; 0 for none.
double mean(const std::vector<double>& values);

// The sample standard deviation; 0 for fewer than two values.
double standardDeviation(const std::vector<double>& values);

// A duration in the unit that suits it, three significant digits: "850 us", "3.12 ms", "1.5 s".
std::string duration(double seconds);

// The most classes whose confusion matrix is printed as text.
constexpr int kMostPrintedClasses = 30;

// The matrix as aligned text, headed by the labels; the last column is "none". For more than
// kMostPrintedClasses classes, one line saying that it is not shown.
void printConfusion(std::ostream& out, const Outcome& outcome, const std::vector<std::string>& labels);

// "confusion": rows of counts, each ending with the row's no-answer count.
void writeConfusion(JsonWriter& json, const Outcome& outcome);

// "labels": the class labels in class order.
void writeLabels(JsonWriter& json, const std::vector<std::string>& labels);

}  // namespace cli

#endif
