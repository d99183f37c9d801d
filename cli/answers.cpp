/*
 * Runs batches of rows through networks and combines their answers by vote. predictRows calls
 * answerRows once per voter, possibly several at a time, each filling its own slot of answers.
 * decideRows then gathers the voters' answers row by row for the ballot. Class outputs are kept
 * only for several voters or when means are wanted.
 */
#include "answers.h"

#include <voting.h>

#include <algorithm>
#include <limits>
#include <string>

#include "errors.h"
#include "task_pool.h"

namespace cli {

Answers answerRows(artmap& network, const float* rows, std::size_t count, bool withOutputs, int threads) {
    // The library's batch call takes its row count as an int, so a larger count is refused before
    // the cast below could change it.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DataError(std::to_string(count) + " rows are more than one batch of the library holds");
    Answers answers;
    answers.best.resize(count);
    if (withOutputs) answers.outputs.resize(count * static_cast<std::size_t>(network.getL()));
    network.testBatch(rows, static_cast<int>(count), withOutputs ? answers.outputs.data() : nullptr,
                      answers.best.data(), threads);
    return answers;
}

std::vector<int> decideRows(const std::vector<Answers>& voters, int classes, artmap_voting::Rule rule,
                            std::vector<double>* means) {
    const std::size_t count = voters.empty() ? 0 : voters[0].best.size();
    std::vector<int> decisions(count);
    const auto width = static_cast<std::size_t>(classes);
    artmap_voting::Ballot ballot(rule, static_cast<int>(voters.size()), classes);
    std::vector<float> outputs(voters.size() * width);
    std::vector<int> best(voters.size());
    if (means) means->assign(count * width, 0.0);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t v = 0; v < voters.size(); ++v) {
            best[v] = voters[v].best[r];
            // A lone voter without means has no stored outputs; the buffer then stays at zero and
            // its best class carries the answer.
            if (!voters[v].outputs.empty())
                std::copy_n(voters[v].outputs.begin() + static_cast<long>(r * width), width,
                            outputs.begin() + static_cast<long>(v * width));
        }
        decisions[r] = ballot.decide(outputs.data(), best.data());
        if (means) ballot.meanNormalised(outputs.data(), means->data() + r * width);
    }
    return decisions;
}

std::vector<int> predictRows(Classifier& classifier, const float* rows, std::size_t count, int threads,
                             Progress* progress, std::vector<double>* means) {
    const auto voters = static_cast<std::size_t>(classifier.voters());
    const int nodes = classifier.committedNodes();
    // The voters answer side by side; what threads are left over go to each voter's rows.
    const int perVoter = std::max(1, threadCount(threads) / static_cast<int>(voters));
    std::vector<Answers> answers(voters);
    runTasks(voters, threads, [&](std::size_t v) {
        answers[v] = answerRows(classifier.network(static_cast<int>(v)), rows, count, voters > 1 || means, perVoter);
        // nodes is already the sum over all voters, so only the first voter reports it; otherwise
        // it would be counted once per voter.
        if (progress) progress->advance(count, v == 0 ? nodes : 0);
    });
    return decideRows(answers, classifier.classes(), classifier.voting(), means);
}

}  // namespace cli
