/*
 * Combines the outputs of several voters into one class, or kNoAnswer when none leads clearly.
 * Ballot::decide takes a single voter's answer as it is; otherwise the hard rule counts votes and
 * separates equal counts by summed outputs, and the soft rule compares averaged shares. Both rules
 * end in leader. votes_ and values_ are working space that decide overwrites, so concurrent calls
 * on one Ballot would mix their results.
 */
#include "voting.h"

#include <artmap.h>

#include <algorithm>
#include <cmath>

namespace artmap_model {

bool parseRule(const std::string& text, Rule& rule) {
    if (text == "hard") {
        rule = Rule::hard;
    } else if (text == "soft") {
        rule = Rule::soft;
    } else {
        return false;
    }
    return true;
}

const char* ruleName(Rule rule) { return rule == Rule::hard ? "hard" : "soft"; }

namespace {

// The leader among the candidate classes by value, or kNoAnswer when a later candidate
// lies within the tolerance of it.
template <class IsCandidate>
int leader(const double* values, int classes, IsCandidate isCandidate) {
    // A new leader clears an earlier tie: 0.4, 0.4, 0.6 ties at the second class, yet the third
    // wins. Without candidates, chosen stays kNoAnswer.
    int chosen = kNoAnswer;
    bool tied = false;
    for (int k = 0; k < classes; ++k) {
        if (!isCandidate(k)) continue;
        if (chosen == kNoAnswer || values[k] > values[chosen]) {
            chosen = k;
            tied = false;
        } else if (std::fabs(values[k] - values[chosen]) < artmap::tolerance) {
            tied = true;
        }
    }
    return tied ? kNoAnswer : chosen;
}

}  // namespace

void addOutputs(const float* outputs, int classes, double* sums) {
    for (int k = 0; k < classes; ++k) sums[k] += outputs[k];
}

void addShares(const float* outputs, int classes, double* shares) {
    double sum = 0.0;
    for (int k = 0; k < classes; ++k) sum += outputs[k];
    // Outputs 1 and 3 add shares 0.25 and 0.75. A sum that is zero or not finite cannot be divided
    // by, so that voter spreads its weight evenly and still counts as one.
    const bool usable = sum > 0.0 && std::isfinite(sum);
    for (int k = 0; k < classes; ++k) shares[k] += usable ? outputs[k] / sum : 1.0 / classes;
}

int hardDecision(const int* votes, const double* sums, int classes) {
    // max_element on an empty range gives nothing to read, hence the check on classes. A maximum
    // of 0 means that no voter answered.
    const int most = classes > 0 ? *std::max_element(votes, votes + classes) : 0;
    if (most == 0) return kNoAnswer;
    // With votes 2, 2, 1 only the first two classes compete; the third cannot win, however large
    // its sum.
    return leader(sums, classes, [&](int k) { return votes[k] == most; });
}

int softDecision(const double* means, int classes) {
    return leader(means, classes, [](int) { return true; });
}

Ballot::Ballot(Rule rule, int voters, int classes)
    : rule_(rule),
      voters_(voters),
      classes_(classes),
      votes_(static_cast<std::size_t>(classes)),
      values_(static_cast<std::size_t>(classes)) {}

int Ballot::decide(const float* outputs, const int* answers) {
    if (voters_ == 1) return answers[0] >= 0 ? answers[0] : kNoAnswer;
    if (rule_ == Rule::hard) return decideHard(outputs, answers);
    meanNormalised(outputs, values_.data());
    return softDecision(values_.data(), classes_);
}

int Ballot::decideHard(const float* outputs, const int* answers) {
    std::fill(votes_.begin(), votes_.end(), 0);
    std::fill(values_.begin(), values_.end(), 0.0);
    for (int v = 0; v < voters_; ++v) {
        // A voter with a negative answer casts no vote, but its outputs still count in the sums
        // that separate equal votes.
        if (answers[v] >= 0) ++votes_[static_cast<std::size_t>(answers[v])];
        addOutputs(outputs + static_cast<std::size_t>(v) * classes_, classes_, values_.data());
    }
    return hardDecision(votes_.data(), values_.data(), classes_);
}

void Ballot::meanNormalised(const float* outputs, double* mean) const {
    std::fill(mean, mean + classes_, 0.0);
    for (int v = 0; v < voters_; ++v) addShares(outputs + static_cast<std::size_t>(v) * classes_, classes_, mean);
    // Each voter's shares add up to 1, so dividing by the voters makes the means add up to 1 too,
    // up to rounding.
    for (int k = 0; k < classes_; ++k) mean[k] /= voters_;
}

}  // namespace artmap_model
