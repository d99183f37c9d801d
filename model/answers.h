// Networks answering many rows at once, and the vote that turns their answers into decisions.
#ifndef ARTMAP_MODEL_ANSWERS_H
#define ARTMAP_MODEL_ANSWERS_H

#include <artmap.h>

#include <cstddef>
#include <vector>

#include "classifier.h"
#include "progress.h"
#include "voting.h"

namespace artmap_model {

// One network's answers to rows.
struct Answers {
    std::vector<float> outputs;  // output k of row r at r * classes + k; empty when not asked for
    std::vector<int> best;       // getMaxOutputIndex() of each row
};

// Tests network on count rows (row r at rows + r * getM()) as one batch of the library: the
// answers of the rows in order, with tie-breaking draws that start afresh for the batch, on
// up to threads threads (0: every hardware thread) with the same answers as one.
// withOutputs: keep every row's class outputs too.
Answers answerRows(artmap& network, const float* rows, std::size_t count, bool withOutputs, int threads);
// The same answers written in place: row r's class outputs at outputs + r * getL() (none when
// outputs is null) and its getMaxOutputIndex() at best[r]. A DataError for more rows than one
// batch of the library holds.
void answerRows(artmap& network, const float* rows, std::size_t count, float* outputs, int* best, int threads);

// The vote of several networks on the same rows, gathered one network's answers at a time:
// it keeps per row only what the decision and the mean outputs need (the votes and summed
// outputs of the hard rule, the summed shares of the soft rule and of the means), never
// every voter's outputs. Decides as Ballot does: a lone voter's best class,
// or kNoAnswer when it has none.
class Poll {
public:
    // rows rows of classes classes for voters voters; withMeans: keep what means() needs.
    Poll(std::size_t rows, int classes, int voters, Rule rule, bool withMeans);

    // Whether add() reads the outputs of the answers (otherwise only their best classes).
    bool needsOutputs() const { return countVotes_ || keepShares_; }
    // The next voter's answers to every row, in voter order.
    void add(const Answers& answers);
    // Each row's decision, once every voter has been added.
    std::vector<int> decisions() const;
    // Each row's class outputs normalised and averaged over the voters (Ballot::meanNormalised),
    // class k of row r at r * classes + k; needs withMeans.
    std::vector<double> means() const;

private:
    std::size_t rows_;
    std::size_t classes_;
    int voters_;
    bool countVotes_;   // the hard rule with several voters
    bool keepShares_;   // the soft rule with several voters, or the means
    int added_ = 0;
    std::vector<int> best_;       // the lone voter's answers
    std::vector<int> votes_;      // per row and class
    std::vector<double> sums_;    // per row and class: summed outputs
    std::vector<double> shares_;  // per row and class: summed normalised outputs
};

// Each row's decision from the answers of every voter (voter v's at voters[v], with outputs
// when there are several or means is given), as a Poll gives it; means, when given, gets
// Poll::means().
std::vector<int> decideRows(const std::vector<Answers>& voters, int classes, Rule rule,
                            std::vector<double>* means = nullptr);

// The classifier's decision for count rows: the networks answer them one after another, each
// as one batch (answerRows) on up to threads threads, and vote by the classifier's rule
// through a Poll, so that memory holds one network's answers at a time. Each network's
// answers count as count rows of progress; means as for decideRows.
std::vector<int> predictRows(Classifier& classifier, const float* rows, std::size_t count, int threads,
                             ProgressSink* progress = nullptr, std::vector<double>* means = nullptr);

}  // namespace artmap_model

#endif
