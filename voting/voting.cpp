/*
 * Combines the outputs and answers of several voters into one class index, or kNoAnswer. The hard
 * rule counts answers and settles equal counts by summed outputs, while the soft rule ranks
 * classes by the mean of each voter's normalised outputs. Both finish in the same leader search,
 * and outputs is read as one row of classes_ values per voter. Each decision refills the buffers
 * it uses, so one Ballot can be reused but not shared between concurrent calls.
 */
#include "voting.h"

#include <artmap.h>

#include <algorithm>
#include <cmath>

namespace artmap_voting {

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

Ballot::Ballot(Rule rule, int voters, int classes)
    : rule_(rule),
      voters_(voters),
      classes_(classes),
      votes_(static_cast<std::size_t>(classes)),
      values_(static_cast<std::size_t>(classes)) {}

namespace {

// The leader among the candidate classes by value, or kNoAnswer when a later candidate
// lies within the tolerance of it.
template <class IsCandidate>
int leader(const std::vector<double>& values, IsCandidate isCandidate) {
    int chosen = kNoAnswer;
    bool tied = false;
    for (int k = 0; k < static_cast<int>(values.size()); ++k) {
        if (!isCandidate(k)) continue;
        if (chosen == kNoAnswer || values[k] > values[chosen]) {
            chosen = k;
            // A larger value ends a tie among smaller ones: 0.4, 0.4, 0.9 gives class 2.
            tied = false;
        } else if (std::fabs(values[k] - values[chosen]) < artmap::tolerance) {
            tied = true;
        }
    }
    return tied ? kNoAnswer : chosen;
}

}  // namespace

int Ballot::decide(const float* outputs, const int* answers) {
    // A lone voter's answer stands under either rule, without reading outputs.
    if (voters_ == 1) return answers[0] >= 0 ? answers[0] : kNoAnswer;
    return rule_ == Rule::hard ? decideHard(outputs, answers) : decideSoft(outputs);
}

int Ballot::decideHard(const float* outputs, const int* answers) {
    std::fill(votes_.begin(), votes_.end(), 0);
    std::fill(values_.begin(), values_.end(), 0.0);
    for (int v = 0; v < voters_; ++v) {
        // A negative answer casts no vote, yet that voter's outputs still count in the sums.
        if (answers[v] >= 0) ++votes_[static_cast<std::size_t>(answers[v])];
        const float* row = outputs + static_cast<std::size_t>(v) * classes_;
        for (int k = 0; k < classes_; ++k) values_[static_cast<std::size_t>(k)] += row[k];
    }
    const int most = classes_ > 0 ? *std::max_element(votes_.begin(), votes_.end()) : 0;
    if (most == 0) return kNoAnswer;
    // With votes 2, 2, 1 only classes 0 and 1 compete, whatever class 2 sums to.
    return leader(values_, [&](int k) { return votes_[static_cast<std::size_t>(k)] == most; });
}

int Ballot::decideSoft(const float* outputs) {
    meanNormalised(outputs, values_.data());
    return leader(values_, [](int) { return true; });
}

void Ballot::meanNormalised(const float* outputs, double* mean) const {
    std::fill(mean, mean + classes_, 0.0);
    for (int v = 0; v < voters_; ++v) {
        const float* row = outputs + static_cast<std::size_t>(v) * classes_;
        double sum = 0.0;
        for (int k = 0; k < classes_; ++k) sum += row[k];
        const bool usable = sum > 0.0 && std::isfinite(sum);
        // An unusable row adds the same share to every class, avoiding a bad division without
        // favouring any: rows {1, 3} and {0, 0} average to 0.375 and 0.625.
        for (int k = 0; k < classes_; ++k) mean[k] += usable ? row[k] / sum : 1.0 / classes_;
    }
    for (int k = 0; k < classes_; ++k) mean[k] /= voters_;
}

}  // namespace artmap_voting
