// How several networks that answered the same row decide it together: the one voting
// rule of the artmap tool and the Python package.
#ifndef ARTMAP_MODEL_VOTING_H
#define ARTMAP_MODEL_VOTING_H

#include <string>
#include <vector>

namespace artmap_model {

constexpr int kNoAnswer = -1;  // a decision that names no class

enum class Rule {
    hard,  // each voter names its best class; the most named wins
    soft,  // the class with the largest mean of the voters' normalised outputs wins
};

// "hard" or "soft" (exactly); false for any other text.
bool parseRule(const std::string& text, Rule& rule);
const char* ruleName(Rule rule);

// The parts of a vote, for a caller that gathers a row's answers voter by voter instead of
// all at once; Ballot decides with them. outputs: one voter's class outputs for the row.
// Adds the outputs to sums (the hard rule's tie-break).
void addOutputs(const float* outputs, int classes, double* sums);
// Adds the outputs divided by their sum (1/classes each when that sum is not a positive
// finite number) to shares; shares over the voters divided by their number are the means.
void addShares(const float* outputs, int classes, double* shares);
// The hard rule's decision from the votes each class got and its summed outputs.
int hardDecision(const int* votes, const double* sums, int classes);
// The soft rule's decision from the classes' means.
int softDecision(const double* means, int classes);

// Decides rows for a fixed number of voters and classes; holds its working space, so one
// instance serves one thread.
//
// For one row, outputs[v * classes + k] is voter v's output for class k and answers[v] its
// getMaxOutputIndex(). A single voter's own answer is the decision under either rule (no
// answer when it is negative). With several voters:
// - hard: the class named by most voters; between classes named equally often, the one whose
//   output summed over all voters is largest; no answer when no voter answers, or when a
//   later class's sum lies within artmap::tolerance of the leading one's.
// - soft: the class whose meanNormalised() value is largest; no answer when a later class's
//   mean lies within artmap::tolerance of it (every mean equal included).
// Ties are one-sided, as getMaxOutputIndex() has them: a strictly larger value restarts them.
class Ballot {
public:
    Ballot(Rule rule, int voters, int classes);

    int decide(const float* outputs, const int* answers);

    // Each voter's outputs divided by their sum (a uniform row when that sum is not a
    // positive finite number), averaged over the voters; sums run in class order and
    // voter order. Writes classes values to mean.
    void meanNormalised(const float* outputs, double* mean) const;

private:
    int decideHard(const float* outputs, const int* answers);

    Rule rule_;
    int voters_;
    int classes_;
    std::vector<int> votes_;     // per class
    std::vector<double> values_;  // per class: summed outputs (hard) or means (soft)
};

}  // namespace artmap_model

#endif  // ARTMAP_MODEL_VOTING_H
