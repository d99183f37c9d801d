/*
 * Runs networks over batches of rows and turns their answers into one decision per row. Answers
 * pass from answerRows into a Poll, which folds each network's batch into per-row totals;
 * decisions() and means() then read those totals. decideRows fills a Poll from answers already
 * held, predictRows from networks run one after another. Every voter must be added before results
 * are read, because summed shares are divided by the number added so far.
 */
#include "answers.h"

#include <limits>
#include <string>

#include "errors.h"

namespace artmap_model {

namespace {

// testBatch takes its row count as an int, so a larger count is refused before the cast could
// change it.
void checkBatch(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DataError(std::to_string(count) + " rows are more than one batch of the library holds");
}

}  // namespace

void answerRows(artmap& network, const float* rows, std::size_t count, float* outputs, int* best, int threads) {
    checkBatch(count);
    network.testBatch(rows, static_cast<int>(count), outputs, best, threads);
}

Answers answerRows(artmap& network, const float* rows, std::size_t count, bool withOutputs, int threads) {
    checkBatch(count);
    Answers answers;
    answers.best.resize(count);
    if (withOutputs) answers.outputs.resize(count * static_cast<std::size_t>(network.getL()));
    answerRows(network, rows, count, withOutputs ? answers.outputs.data() : nullptr, answers.best.data(), threads);
    return answers;
}

// Three voters under the hard rule without means set countVotes_ alone; a lone voter without means
// sets neither flag, so only best_ is allocated and no outputs are needed.
Poll::Poll(std::size_t rows, int classes, int voters, Rule rule, bool withMeans)
    : rows_(rows),
      classes_(static_cast<std::size_t>(classes)),
      voters_(voters),
      countVotes_(voters > 1 && rule == Rule::hard),
      keepShares_(withMeans || (voters > 1 && rule == Rule::soft)) {
    if (voters == 1) best_.resize(rows);
    if (countVotes_) {
        votes_.resize(rows * classes_);
        sums_.resize(rows * classes_);
    }
    if (keepShares_) shares_.resize(rows * classes_);
}

void Poll::add(const Answers& answers) {
    const int classes = static_cast<int>(classes_);
    if (voters_ == 1) best_ = answers.best;
    for (std::size_t r = 0; r < rows_; ++r) {
        const float* outputs = needsOutputs() ? answers.outputs.data() + r * classes_ : nullptr;
        if (countVotes_) {
            // A negative best class casts no vote, since it would index outside the row; the row's
            // outputs still enter the sums.
            if (answers.best[r] >= 0) ++votes_[r * classes_ + static_cast<std::size_t>(answers.best[r])];
            addOutputs(outputs, classes, sums_.data() + r * classes_);
        }
        if (keepShares_) addShares(outputs, classes, shares_.data() + r * classes_);
    }
    ++added_;
}

std::vector<double> Poll::means() const {
    std::vector<double> means = shares_;
    for (double& mean : means) mean /= added_;
    return means;
}

std::vector<int> Poll::decisions() const {
    if (voters_ == 1) {
        std::vector<int> decisions = best_;
        // Every negative index becomes kNoAnswer, so callers have one value to test for.
        for (int& k : decisions) k = k >= 0 ? k : kNoAnswer;
        return decisions;
    }
    std::vector<int> decisions(rows_);
    const int classes = static_cast<int>(classes_);
    std::vector<double> mean(classes_);
    for (std::size_t r = 0; r < rows_; ++r) {
        if (countVotes_) {
            decisions[r] = hardDecision(votes_.data() + r * classes_, sums_.data() + r * classes_,
                                                       classes);
            continue;
        }
        // Averages into a scratch row and leaves shares_ as sums: 1.2 and 0.8 from two voters give
        // 0.6 and 0.4.
        for (std::size_t k = 0; k < classes_; ++k) mean[k] = shares_[r * classes_ + k] / added_;
        decisions[r] = softDecision(mean.data(), classes);
    }
    return decisions;
}

std::vector<int> decideRows(const std::vector<Answers>& voters, int classes, Rule rule,
                            std::vector<double>* means) {
    // The first voter sets the row count, so all must have answered the same rows; no voters means
    // no rows and an empty result.
    const std::size_t count = voters.empty() ? 0 : voters[0].best.size();
    Poll poll(count, classes, static_cast<int>(voters.size()), rule, means != nullptr);
    for (const Answers& answers : voters) poll.add(answers);
    if (means) *means = poll.means();
    return poll.decisions();
}

std::vector<int> predictRows(Classifier& classifier, const float* rows, std::size_t count, int threads,
                             ProgressSink* progress, std::vector<double>* means) {
    const int nodes = classifier.committedNodes();
    Poll poll(count, classifier.classes(), classifier.voters(), classifier.voting(), means != nullptr);
    for (int v = 0; v < classifier.voters(); ++v) {
        poll.add(answerRows(classifier.network(v), rows, count, poll.needsOutputs(), threads));
        // The node total already covers all voters, so it goes with the first network and later
        // calls pass 0.
        if (progress) progress->advance(count, v == 0 ? nodes : 0);
    }
    if (means) *means = poll.means();
    return poll.decisions();
}

}  // namespace artmap_model
