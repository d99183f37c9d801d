#include "report.h"

#include <model/classifier.h>
#include <readers/dataset.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>

#include "layers.h"

namespace cli {

Outcome::Outcome(int classes)
    : classes_(classes), counts_(static_cast<std::size_t>(classes) * static_cast<std::size_t>(classes + 1), 0) {}

void Outcome::add(int truth, int predicted) {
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
        for (int other = 0; other <= classes_; ++other) rows += count(k, other);
        for (int other = 0; other < classes_; ++other) answers += count(other, k);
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
    return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

std::string percent(double share) {
    char text[32];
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
    return std::sqrt(squares / double(values.size() - 1));
}

std::string duration(double seconds) {
    const char* unit = "s";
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
    for (const std::string& label : labels) width = std::max(width, label.size());
    for (int k = 0; k <= outcome.classes(); ++k)
        for (int t = 0; t < outcome.classes(); ++t) width = std::max(width, std::to_string(outcome.count(t, k)).size());
    const auto w = static_cast<int>(width);
    out << "Confusion matrix (rows: true class, columns: predicted class, none: no answer)\n";
    out << std::setw(w) << "";
    for (const std::string& label : labels) out << "  " << std::setw(w) << label;
    out << "  " << std::setw(w) << "none" << '\n';
    for (int t = 0; t < outcome.classes(); ++t) {
        out << std::left << std::setw(w) << labels[static_cast<std::size_t>(t)] << std::right;
        for (int k = 0; k <= outcome.classes(); ++k) out << "  " << std::setw(w) << outcome.count(t, k);
        out << '\n';
    }
}

void writeConfusion(JsonWriter& json, const Outcome& outcome) {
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
