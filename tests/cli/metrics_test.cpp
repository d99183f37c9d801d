// The metrics that tune chooses by, on confusion tables worked by hand and checked against
// scikit-learn's balanced_accuracy_score and f1_score(average="macro").
#include <model/voting.h>
#include <output/report.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using cli::Metric;
using cli::Outcome;

constexpr int kNone = artmap_model::kNoAnswer;

struct Row {
    int truth;
    int predicted;
};

struct MetricCase {
    const char* what;
    int classes;
    std::vector<Row> rows;
    double accuracy;
    double balancedAccuracy;
    double macroF1;
};

TEST(Metrics, MatchScikitLearnsDefinitions) {
    const MetricCase cases[] = {
        // Rows a a a a b b c c answered a a b (none) b b a c. Recall 2/4, 2/2, 1/2; F1 2TP over
        // rows plus answers: 4/7, 4/5, 2/3. A row without an answer is only a miss.
        {"three classes and a row without an answer", 3,
         {{0, 0}, {0, 0}, {0, 1}, {0, kNone}, {1, 1}, {1, 1}, {2, 0}, {2, 2}}, 5.0 / 8, 2.0 / 3,
         (4.0 / 7 + 4.0 / 5 + 2.0 / 3) / 3},
        // Class 1 has no rows: out of the balanced accuracy, in the F1 mean with 0; class 2 is
        // neither a row's class nor an answer and counts in neither.
        {"a class only answered", 3, {{0, 0}, {0, 1}}, 0.5, 0.5, (2.0 / 3 + 0) / 2},
    };
    for (const MetricCase& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome(c.classes);
        for (const Row& row : c.rows) outcome.add(row.truth, row.predicted);
        EXPECT_DOUBLE_EQ(cli::metricOf(outcome, Metric::accuracy), c.accuracy);
        EXPECT_DOUBLE_EQ(cli::metricOf(outcome, Metric::balancedAccuracy), c.balancedAccuracy);
        EXPECT_DOUBLE_EQ(cli::metricOf(outcome, Metric::macroF1), c.macroF1);
    }
}

}  // namespace
