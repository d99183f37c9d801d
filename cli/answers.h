// Networks answering many rows at once, and the vote that turns their answers into decisions.
#ifndef ARTMAP_CLI_ANSWERS_H
#define ARTMAP_CLI_ANSWERS_H

#include <artmap.h>
#include <voting.h>

#include <cstddef>
#include <vector>

#include "classifier.h"
#include "progress.h"

namespace cli {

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

// Each row's decision from the answers of every voter (voter v's at voters[v], with outputs
// when there are several or means is given) by the voting rule (artmap_voting::Ballot): a lone
// voter's best class, or kNoAnswer when it has none. means, when given, gets each row's class
// outputs normalised and averaged over the voters (Ballot::meanNormalised), class k of row r at
// r * classes + k.
std::vector<int> decideRows(const std::vector<Answers>& voters, int classes, artmap_voting::Rule rule,
                            std::vector<double>* means = nullptr);

// The classifier's decision for count rows: the networks answer them side by side, each as
// one batch (answerRows), up to threads at once, then they vote by the classifier's rule.
// Each network's answers count as count rows of progress; means as for decideRows.
std::vector<int> predictRows(Classifier& classifier, const float* rows, std::size_t count, int threads,
                             Progress* progress = nullptr, std::vector<double>* means = nullptr);

}  // namespace cli

#endif
