// Training and testing settings of a classifier on stratified splits, every network at once.
#ifndef ARTMAP_CLI_CROSS_VALIDATION_H
#define ARTMAP_CLI_CROSS_VALIDATION_H

#include <model/classifier.h>
#include <model/scaling.h>
#include <model/training.h>
#include <model/voting.h>
#include <readers/dataset.h>

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "layers.h"
#include "options.h"
#include "output/progress.h"
#include "output/report.h"
#include "splits.h"

namespace cli {

// What one setting trains: the networks' parameters, the scaling fitted to each split's
// training rows, the voters and the passes.
struct Setting {
    Params params;
    Scaling scaling = Scaling::minMax;
    int voters = 1;
    int epochs = 1;
};

struct CrossValidationPlan {
    TrainPlan train;  // shuffling and seed; each setting's own epochs
    int threads = 0;  // networks trained at once; 0: every hardware thread
    artmap_model::Rule voting = artmap_model::Rule::hard;  // how several voters decide a row
    double maxSeconds = 0;  // when above 0, no network starts training after this many seconds
};

// The setting of the options' parameters, scaling, voters and epochs.
Setting settingOf(const TrainOptions& options);

// The shuffling of the options, with threads networks at once and the hard voting rule.
CrossValidationPlan crossValidationPlan(const TrainOptions& options, int threads);

// One setting on one split.
struct FoldResult {
    explicit FoldResult(int classes) : outcome(classes) {}
    Outcome outcome;             // the split's test rows: their classes against the decisions
    std::vector<int> decisions;  // the decision of each of the split's test rows, in their order
    long nodes = 0;              // committed nodes, summed over the voters
    double trainSeconds = 0;     // summed over the voters
    double testSeconds = 0;      // the voters' answers and the vote
    // A library error (MsgException) of a voter's training or answers, the first voter's that
    // failed; the split then has no outcome.
    std::exception_ptr failure;
    std::string error;  // its message
    bool run = true;    // false when the time limit passed before every voter started
    bool ok() const { return run && !failure; }
};

// Trains and tests every setting on every split: result[s][f] is setting s on split f. Each of
// the voters trains on the split's training rows in its own orders (VoterPasses) and answers
// the split's test rows as one batch; the networks of all settings, splits and voters run on
// up to plan.threads threads, with the same results for every thread count. Each split is
// scaled once per scaling, and each voter's order made once per split. Progress counts the
// training rows.
std::vector<std::vector<FoldResult>> crossValidate(const Table& table, const std::vector<int>& classes,
                                                   int classCount, const std::vector<Split>& splits,
                                                   const std::vector<Setting>& settings,
                                                   const CrossValidationPlan& plan, Progress& progress);

// The rows of training work in crossValidate of these settings.
std::size_t trainingWork(const std::vector<Split>& splits, const std::vector<Setting>& settings);

}  // namespace cli

#endif
