/*
 * Cross-validates settings in three rounds of tasks: scaling each split's rows, making the voters'
 * row orders, and training and testing the networks. The first two rounds fill tables that the
 * third only reads, so each round must be complete before the next begins. In the third round a
 * network writes only to its own voter's place in a Group. The task that brings the group's
 * countdown to zero then turns the stored answers into the FoldResult of that setting and split.
 */
#include "cross_validation.h"

#include <model/answers.h>
#include <model/scaling.h>
#include <model/task_pool.h>
#include <readers/table_scaling.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>

#include "layers.h"
#include "model_training.h"

namespace cli {

namespace {

// A split's rows as its networks see them under one scaling.
struct SplitRows {
    std::vector<float> features;  // the whole table, scaled as fitted to the split's training rows
    std::vector<float> test;      // the split's test rows of features, one after another
};

// The scaler is fitted to the training rows alone, so the test rows have no influence on the
// ranges they are judged under. The whole table is scaled all the same, which lets training go on
// using table row numbers.
SplitRows prepare(const Table& table, const Split& split, Scaling scaling) {
    const Scaler scaler = fitScaler(table, scaling, split.train);
    SplitRows rows{scaleTable(scaler, table), {}};
    const auto width = static_cast<std::size_t>(table.features);
    rows.test.reserve(split.test.size() * width);
    // The copy packs the test rows, which may be scattered over the table, into one block. With 3
    // features, table row 2 is cells 6 to 8 of features.
    for (const std::size_t r : split.test)
        rows.test.insert(rows.test.end(), rows.features.begin() + static_cast<long>(r * width),
                         rows.features.begin() + static_cast<long>((r + 1) * width));
    return rows;
}

// The voters of one setting on one split; the last voter to finish decides the rows.
struct Group {
    // The vectors get one element per voter before the tasks start, so voters running at the same
    // time write to different elements and need no lock.
    std::vector<Answers> answers;  // per voter
    std::vector<long> nodes;
    std::vector<double> trainSeconds;
    std::vector<double> testSeconds;
    // A null pointer means that the voter did not fail; errors holds the message at the same
    // index.
    std::vector<std::exception_ptr> failures;
    std::vector<std::string> errors;
    // One voter that comes after the time limit is enough to set this and leave the whole group
    // without an outcome.
    std::atomic<bool> skipped{false};
    // Counts the voters still to finish, whether they succeed, fail or are skipped. Being atomic,
    // it also makes the other voters' writes visible to the one that reaches zero.
    std::atomic<int> remaining{0};
};

// One network of the run: voter v of setting s on split f.
struct Task {
    std::size_t setting;
    std::size_t fold;
    std::size_t voter;
};

}  // namespace

Setting settingOf(const TrainOptions& options) {
    return Setting{options.params(), options.scaling(), options.voters, options.epochs};
}

// maxSeconds stays 0, so there is no time limit unless the caller sets one.
CrossValidationPlan crossValidationPlan(const TrainOptions& options, int threads) {
    CrossValidationPlan plan;
    plan.train = options.plan();
    plan.threads = threads;
    return plan;
}

// Every setting trains on every split, so the two sums can be multiplied. Two splits of 80
// training rows, with settings of 5 epochs for 1 voter and 2 epochs for 3 voters, give 160 * (5 +
// 6) = 1760 rows.
std::size_t trainingWork(const std::vector<Split>& splits, const std::vector<Setting>& settings) {
    std::size_t rows = 0;
    for (const Split& split : splits) rows += split.train.size();
    std::size_t passes = 0;
    for (const Setting& setting : settings)
        passes += static_cast<std::size_t>(setting.epochs) * static_cast<std::size_t>(setting.voters);
    return rows * passes;
}

std::vector<std::vector<FoldResult>> crossValidate(const Table& table, const std::vector<int>& classes,
                                                   int classCount, const std::vector<Split>& splits,
                                                   const std::vector<Setting>& settings,
                                                   const CrossValidationPlan& plan, Progress& progress) {
    // The clock starts before the scaling and the row orders, so their time counts against
    // maxSeconds too.
    const auto start = std::chrono::steady_clock::now();
    const std::size_t folds = splits.size();

    // Each split scaled once per scaling the settings use.
    std::map<Scaling, std::size_t> scalingIndex;
    // emplace leaves a scaling that is already there alone, so indexes follow first use without
    // gaps: minMax, none, minMax gives 0 and 1.
    for (const Setting& setting : settings) scalingIndex.emplace(setting.scaling, scalingIndex.size());
    std::vector<Scaling> scalings(scalingIndex.size());
    for (const auto& [scaling, index] : scalingIndex) scalings[index] = scaling;
    // The scalings of one split lie side by side: with 3 scalings, element 7 is split 2 under
    // scaling 1.
    std::vector<SplitRows> rows(folds * scalings.size());
    runTasks(rows.size(), plan.threads, [&](std::size_t n) {
        rows[n] = prepare(table, splits[n / scalings.size()], scalings[n % scalings.size()]);
    });

    // Each voter's passes made once per split, for the most epochs, which fewer epochs begin
    // with; unless they would take more memory than kMostSharedRows row numbers, when each
    // network makes its own as it trains.
    constexpr std::size_t kMostSharedRows = std::size_t{1} << 22;
    std::size_t voters = 0;
    std::size_t epochs = 0;
    for (const Setting& setting : settings) {
        voters = std::max(voters, static_cast<std::size_t>(setting.voters));
        epochs = std::max(epochs, static_cast<std::size_t>(setting.epochs));
    }
    std::size_t trainRows = 0;
    for (const Split& split : splits) trainRows += split.train.size();
    std::vector<std::vector<std::vector<std::size_t>>> passes(folds * voters);  // [f * voters + v][pass]
    // The limit is 4194304 row numbers: one voter with 400000 training rows over all splits shares
    // 10 epochs but not 11. Above it the inner lists stay empty, which tells the training tasks to
    // make their own orders.
    if (trainRows * voters * epochs <= kMostSharedRows) {
        runTasks(passes.size(), plan.threads, [&](std::size_t n) {
            VoterPasses made(plan.train, static_cast<int>(n % voters), splits[n / voters].train);
            for (std::size_t e = 0; e < epochs; ++e) passes[n].push_back(made.next());
        });
    }

    std::vector<std::vector<FoldResult>> results(settings.size(),
                                                 std::vector<FoldResult>(folds, FoldResult(classCount)));
    // A Group holds atomics and cannot be moved, so the vector is made at its final size and must
    // not grow.
    std::vector<Group> groups(settings.size() * folds);
    std::vector<Task> tasks;
    for (std::size_t s = 0; s < settings.size(); ++s) {
        const auto count = static_cast<std::size_t>(settings[s].voters);
        for (std::size_t f = 0; f < folds; ++f) {
            Group& group = groups[s * folds + f];
            group.answers.resize(count);
            group.nodes.resize(count);
            group.trainSeconds.resize(count);
            group.testSeconds.resize(count);
            group.failures.resize(count);
            group.errors.resize(count);
            // This must equal the number of tasks pushed for the group, or the countdown would not
            // end with its last voter.
            group.remaining = settings[s].voters;
            for (std::size_t v = 0; v < count; ++v) tasks.push_back(Task{s, f, v});
        }
    }
    runTasks(tasks.size(), plan.threads, [&](std::size_t n) {
        const auto [s, f, v] = tasks[n];
        const Setting& setting = settings[s];
        Group& group = groups[s * folds + f];
        const Split& split = splits[f];
        // at() never inserts, so tasks on several threads can look up the map together.
        const SplitRows& scaled = rows[f * scalings.size() + scalingIndex.at(setting.scaling)];

        // The limit is tested only as a task begins; a network already in training runs to its
        // end. A skipped voter still goes on to the countdown below.
        if (plan.maxSeconds > 0 && secondsSince(start) > plan.maxSeconds) {
            group.skipped = true;
        } else {
            // Failures are stored instead of leaving the task, so that the countdown is still
            // reached and the other groups carry on.
            try {
                artmap network(table.features, classCount);
                for (const auto& [name, value] : setting.params) network.setParam(name, value);
                const auto trainStart = std::chrono::steady_clock::now();
                const std::vector<std::vector<std::size_t>>& shared = passes[f * voters + v];
                std::optional<VoterPasses> own;
                if (shared.empty()) own.emplace(plan.train, static_cast<int>(v), split.train);
                unsigned long long draws = 0;
                for (int e = 0; e < setting.epochs; ++e) {
                    try {
                        draws = trainSequence(network, scaled.features.data(), classes.data(),
                                              own ? own->next() : shared[static_cast<std::size_t>(e)], draws,
                                              progress, plan.train.maxNodes);
                    } catch (NodeSlotsExhausted& stop) {
                        // The pass is stored from 1 but the voter from 0, as nodeCapMessage
                        // expects. The exception is caught by reference, so the bare throw passes
                        // on these two fields.
                        stop.pass = e + 1;
                        stop.voter = static_cast<int>(v);
                        throw;
                    }
                }
                group.trainSeconds[v] = secondsSince(trainStart);
                group.nodes[v] = network.getC();
                const auto testStart = std::chrono::steady_clock::now();
                group.answers[v] = answerRows(network, scaled.test.data(), split.test.size(), setting.voters > 1, 1);
                group.testSeconds[v] = secondsSince(testStart);
            } catch (const MsgException& error) {
                group.failures[v] = std::current_exception();
                group.errors[v] = error.msg;
            } catch (const NodeSlotsExhausted& stop) {
                group.failures[v] = std::current_exception();
                group.errors[v] = nodeCapMessage(stop, table.path);
            }
        }
        // Exactly one voter sees zero: three voters get 2, 1 and 0 in whatever order they finish.
        if (--group.remaining > 0) return;

        FoldResult& result = results[s][f];
        result.run = !group.skipped;
        // Searching by voter number rather than by finishing time makes the reported failure
        // independent of thread timing.
        for (std::size_t w = 0; w < group.failures.size() && !result.failure; ++w) {
            result.failure = group.failures[w];
            result.error = group.errors[w];
        }
        if (!result.ok()) {
            group.answers = {};
            return;
        }
        const auto voteStart = std::chrono::steady_clock::now();
        result.decisions = decideRows(group.answers, classCount, plan.voting);
        // Decisions follow the order of split.test, while classes is indexed by table row, hence
        // the step through split.test[d].
        for (std::size_t d = 0; d < result.decisions.size(); ++d)
            result.outcome.add(classes[split.test[d]], result.decisions[d]);
        // Holds the time of the vote alone until the loop below adds each voter's own testing
        // time.
        result.testSeconds = secondsSince(voteStart);
        for (std::size_t w = 0; w < group.answers.size(); ++w) {
            result.nodes += group.nodes[w];
            result.trainSeconds += group.trainSeconds[w];
            result.testSeconds += group.testSeconds[w];
        }
        // The answers are dropped once they are voted on, so that they do not pile up until the
        // last group ends.
        group.answers = {};
    });
    return results;
}

}  // namespace cli
