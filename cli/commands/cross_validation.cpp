#include "cross_validation.h"

#include <model/answers.h>
#include <model/scaling.h>
#include <model/task_pool.h>
#include <readers/table_scaling.h>

#include <atomic>
#include <chrono>

#include "layers.h"

namespace cli {

namespace {

// A split's rows as its networks see them.
struct SplitRows {
    std::vector<float> features;  // the whole table, scaled with the split's training ranges
    std::vector<float> test;      // the split's test rows of features, one after another
};

SplitRows prepare(const Table& table, const Split& split, Scaling scaling) {
    const Scaler scaler = fitScaler(table, scaling, split.train);
    SplitRows rows{scaleTable(scaler, table), {}};
    const auto width = static_cast<std::size_t>(table.features);
    rows.test.reserve(split.test.size() * width);
    for (const std::size_t r : split.test)
        rows.test.insert(rows.test.end(), rows.features.begin() + static_cast<long>(r * width),
                         rows.features.begin() + static_cast<long>((r + 1) * width));
    return rows;
}

// The voters of one setting on one split; the last voter to finish decides the rows.
struct Group {
    std::vector<Answers> answers;  // per voter
    std::vector<long> nodes;
    std::vector<double> trainSeconds;
    std::vector<double> testSeconds;
    std::atomic<int> remaining{0};
};

}  // namespace

CrossValidationPlan crossValidationPlan(const TrainOptions& options, int threads) {
    CrossValidationPlan plan;
    plan.voters = options.voters;
    plan.train = options.plan();
    plan.scaling = options.scaling();
    plan.threads = threads;
    return plan;
}

std::size_t trainingWork(const std::vector<Split>& splits, std::size_t settings, const CrossValidationPlan& plan) {
    std::size_t rows = 0;
    for (const Split& split : splits) rows += split.train.size();
    return rows * settings * static_cast<std::size_t>(plan.train.epochs) * static_cast<std::size_t>(plan.voters);
}

std::vector<std::vector<FoldResult>> crossValidate(const Table& table, const std::vector<int>& classes,
                                                   int classCount, const std::vector<Split>& splits,
                                                   const std::vector<Params>& settings,
                                                   const CrossValidationPlan& plan, Progress& progress) {
    std::vector<SplitRows> rows(splits.size());
    runTasks(splits.size(), plan.threads, [&](std::size_t f) { rows[f] = prepare(table, splits[f], plan.scaling); });

    const std::size_t folds = splits.size();
    const auto voters = static_cast<std::size_t>(plan.voters);
    std::vector<std::vector<FoldResult>> results(settings.size(),
                                                 std::vector<FoldResult>(folds, FoldResult(classCount)));
    std::vector<Group> groups(settings.size() * folds);
    for (Group& group : groups) {
        group.answers.resize(voters);
        group.nodes.resize(voters);
        group.trainSeconds.resize(voters);
        group.testSeconds.resize(voters);
        group.remaining = plan.voters;
    }
    runTasks(groups.size() * voters, plan.threads, [&](std::size_t task) {
        const std::size_t s = task / voters / folds;
        const std::size_t f = task / voters % folds;
        const std::size_t v = task % voters;
        Group& group = groups[s * folds + f];
        const Split& split = splits[f];

        artmap network(table.features, classCount);
        for (const auto& [name, value] : settings[s]) network.setParam(name, value);
        group.trainSeconds[v] =
            trainNetwork(network, static_cast<int>(v), rows[f].features.data(), classes.data(), split.train, plan.train, progress)
                .seconds;
        group.nodes[v] = network.getC();
        auto start = std::chrono::steady_clock::now();
        group.answers[v] = answerRows(network, rows[f].test.data(), split.test.size(), voters > 1, 1);
        group.testSeconds[v] = secondsSince(start);
        if (--group.remaining > 0) return;

        start = std::chrono::steady_clock::now();
        FoldResult& result = results[s][f];
        result.decisions = decideRows(group.answers, classCount, plan.voting);
        for (std::size_t n = 0; n < result.decisions.size(); ++n)
            result.outcome.add(classes[split.test[n]], result.decisions[n]);
        result.testSeconds = secondsSince(start);
        for (std::size_t w = 0; w < voters; ++w) {
            result.nodes += group.nodes[w];
            result.trainSeconds += group.trainSeconds[w];
            result.testSeconds += group.testSeconds[w];
        }
        group.answers = {};
    });
    return results;
}

}  // namespace cli
