/*
 * Turns the comma lists of a parameter search into typed axes, multiplies them out into cells, and
 * orders the cells by their cross-validation results. A cell is known by its position in the
 * vector from grid: rank expects results in that same order and stores the position in each Score.
 * Bad list items end in a UsageError while the axes are read, whereas training errors arrive
 * inside the fold results and only move a cell down the ranking.
 */
#include "tune_grid.h"

#include <model/errors.h>
#include <model/parameters.h>

#include <algorithm>

#include "model_training.h"

namespace cli {

namespace {

// The items of a comma list; a UsageError names the option and the text when one is empty.
std::vector<std::string> items(const std::string& option, const std::string& text) {
    // Splits at each comma and trims, so "1, 2" gives "1" and "2". An empty text, a doubled comma
    // and a trailing comma each produce an empty item and are refused.
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        list.emplace_back(trim(std::string_view(text).substr(start, comma - start)));
        if (list.back().empty()) throw UsageError(option + ": an empty item in the list (" + text + ")");
        if (comma == std::string::npos) return list;
        start = comma + 1;
    }
}

// Stores the library's own spelling of a model, whatever spelling namesMatch accepted. A repeated
// item is kept, and so yields repeated cells.
std::vector<std::string> modelList(const std::string& text) {
    std::vector<std::string> models;
    for (const std::string& item : items("--models", text)) {
        std::string known;
        for (int type = artmap::FUZZY; type <= artmap::DISTRIB; ++type)
            if (namesMatch(item, artmap::modelName(static_cast<artmap::RunModeType>(type))))
                known = artmap::modelName(static_cast<artmap::RunModeType>(type));
        if (known.empty())
            throw UsageError("--models: unknown model (" + item + "); the models are fuzzy, default, ic and distrib");
        models.push_back(known);
    }
    return models;
}

// The values of a comma list for the parameter of that option (--rhobar, --alpha, --beta,
// --eps), each a number in the parameter's range.
std::vector<float> numberList(const std::string& option, const std::string& text) {
    // The option must be a flag listed in kNumericParameters: the result of the search is
    // dereferenced without a check for the end.
    const NumericParameter* parameter = std::find_if(std::begin(kNumericParameters), std::end(kNumericParameters),
                                                     [&](const NumericParameter& p) { return p.flag == option; });
    std::vector<float> numbers;
    for (const std::string& item : items(option, text)) {
        float value = 0;
        // An empty fault means the item was accepted and value has been set.
        const std::string fault = realFault(item, parameter->range, value);
        if (!fault.empty()) throw UsageError(option + ": " + fault);
        numbers.push_back(value);
    }
    return numbers;
}

// The limit highest must fit an int, because the parsed number is narrowed to one below.
std::vector<int> countList(const std::string& option, const std::string& text, long highest) {
    std::vector<int> counts;
    for (const std::string& item : items(option, text)) {
        const auto number = parseInteger(item, 1, highest);
        if (!number)
            throw UsageError(option + ": not a whole number from 1 to " + std::to_string(highest) + " (" + item + ")");
        counts.push_back(static_cast<int>(*number));
    }
    return counts;
}

std::vector<Scaling> scalingList(const std::string& text) {
    std::vector<Scaling> scalings;
    for (const std::string& item : items("--scale", text)) {
        Scaling scaling = Scaling::minMax;
        if (!parseScaling(item, scaling))
            throw UsageError("--scale: unknown scaling (" + item + "); the scalings are minmax, quantile and none");
        scalings.push_back(scaling);
    }
    return scalings;
}

}  // namespace

// The initialisers follow the field order of Axes and a braced list is evaluated left to right, so
// with faults in several lists the one reported is the first in this order, scalings before voters
// and so on.
Axes axesOf(const GridLists& lists) {
    return Axes{scalingList(lists.scales),
                countList("--voters", lists.voters, 1000),
                countList("--epochs", lists.epochs, 1000000),
                modelList(lists.models),
                numberList("--rhobar", lists.rhobars),
                numberList("--alpha", lists.alphas),
                numberList("--beta", lists.betas),
                numberList("--eps", lists.epss)};
}

// Scalings, voters and epochs vary slowest, then models, vigilances, choice parameters and

// learning rates; match tracking offsets fastest.
std::vector<Cell> grid(const Axes& axes) {
    // The last axis moves fastest. With one value on the outer axes, 2 alphas, 3 betas and 2 eps,
    // the cell for alpha 1, beta 2, eps 1 (from 0) is at (1 * 3 + 2) * 2 + 1 = 11.
    std::vector<Cell> cells;
    for (const Scaling scale : axes.scales)
        for (const int voters : axes.voters)
            for (const int epochs : axes.epochs)
                for (const std::string& model : axes.models)
                    for (const float rhobar : axes.rhobars)
                        for (const float alpha : axes.alphas)
                            for (const float beta : axes.betas)
                                for (const float eps : axes.epss)
                                    cells.push_back(Cell{scale, voters, epochs, model, rhobar, alpha, beta, eps});
    return cells;
}

// Rethrows the stored exception because its type, not its message, tells the node cap from other
// errors. Call it only for a score whose failure is set, as a null exception_ptr may not be
// rethrown.
std::string failureText(const Score& score) {
    try {
        std::rethrow_exception(score.failure);
    } catch (const NodeSlotsExhausted&) {
        return "failed: out of nodes";
    } catch (...) {
        return "failed: " + score.error;
    }
}

std::vector<Score> rank(const std::vector<Cell>& cells, const std::vector<std::vector<FoldResult>>& results,
                        int classCount, Metric metric) {
    std::vector<Score> scores;
    for (std::size_t c = 0; c < results.size(); ++c) {
        Score score(c, classCount);
        for (const FoldResult& fold : results[c]) {
            score.run = score.run && fold.run;
            // Keeps the first failure in fold order, so the text and the exception always belong
            // to the same fold.
            if (fold.failure && score.error.empty()) {
                score.error = fold.error;
                score.failure = fold.failure;
            }
            // Folds that failed or did not run add nothing to the pooled rows, nodes or times.
            if (!fold.ok()) continue;
            score.pooled.add(fold.outcome);
            score.foldAccuracy.push_back(fold.outcome.accuracy());
            score.nodes += fold.nodes;
            score.seconds += fold.trainSeconds + fold.testSeconds;
        }
        // Each fold trains one network per voter: 300 nodes over 5 folds and 3 voters make 20 per
        // network.
        score.nodesPerNetwork =
            double(score.nodes) / double(results[c].size() * static_cast<std::size_t>(cells[c].voters));
        score.metric = metricOf(score.pooled, metric);
        scores.push_back(std::move(score));
    }
    // A cell with both a failed fold and one not run falls in the last group, since run is false.
    auto group = [](const Score& score) { return score.ok() ? 0 : score.run ? 1 : 2; };
    std::sort(scores.begin(), scores.end(), [&](const Score& a, const Score& b) {
        if (group(a) != group(b)) return group(a) < group(b);
        if (group(a) == 0) {
            // Accuracy is compared by counts of correct rows, which avoids ties being decided by
            // rounding in a quotient.
            if (metric == Metric::accuracy && a.pooled.correct() != b.pooled.correct())
                return a.pooled.correct() > b.pooled.correct();
            if (metric != Metric::accuracy && a.metric != b.metric) return a.metric > b.metric;
            if (a.nodes != b.nodes) return a.nodes < b.nodes;
        }
        // Positions are unique, so no two scores compare equal and the order is fixed although
        // std::sort is not stable. Cells in the failed and not-run groups are ordered by this
        // alone.
        return a.cell < b.cell;
    });
    return scores;
}

}  // namespace cli
