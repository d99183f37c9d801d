// The model layer's scalings: quantile against a table worked by hand (ties, a constant
// feature, values beyond the training range), min-max in double.
#include <model/scaling.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using artmap_model::Scaler;
using artmap_model::Scaling;

struct QuantileCase {
    const char* what;
    std::vector<double> training;  // one feature's values, in row order
    int quantiles;                 // at most this many kept
    std::vector<double> kept;      // the quantiles expected
    std::vector<double> probes;
    std::vector<float> scaled;  // the probes scaled
};

TEST(Scaling, QuantilesAreTheHandWorkedTable) {
    const QuantileCase cases[] = {
        // Four values, three quantiles at places 0, 1.5 and 3: the middle one interpolated.
        {"interpolated", {6, 0, 8, 2}, 3, {0, 4, 8}, {-1, 0, 2, 6, 8, 9}, {0, 0, 0.25f, 0.75f, 1, 1}},
        // A value equal to a run of quantiles takes the middle of the run.
        {"ties", {2, 1, 2, 3, 2}, 5, {1, 2, 2, 2, 3}, {2, 1.5, 2.5, 1, 3}, {0.5f, 0.125f, 0.875f, 0, 1}},
        // Fewer rows than quantiles: one quantile per row, and two for one row.
        {"constant", {7, 7, 7}, 1000, {7, 7, 7}, {7, 6.5, 8}, {0.5f, 0, 1}},
        {"one row", {5}, 1000, {5, 5}, {5, 4, 6}, {0.5f, 0, 1}},
        // Values beyond the float's precision at this size keep their differences in double.
        {"large offset", {1.7e9 + 3, 1.7e9 + 1}, 3, {1.7e9 + 1, 1.7e9 + 3}, {1.7e9 + 1.5, 1.7e9 + 2}, {0.25f, 0.5f}},
    };
    for (const QuantileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Scaler scaler =
            Scaler::fit(Scaling::quantile, c.training.data(), 1, {}, c.training.size(), c.quantiles);
        ASSERT_EQ(scaler.kind(), Scaling::quantile);
        EXPECT_EQ(scaler.quantiles(), std::vector<std::vector<double>>{c.kept});
        EXPECT_EQ(scaler.min(), std::vector<double>{c.kept.front()});
        EXPECT_EQ(scaler.max(), std::vector<double>{c.kept.back()});
        std::vector<float> scaled(c.probes.size());
        scaler.scaleRows(c.probes.data(), c.probes.size(), scaled.data());
        EXPECT_EQ(scaled, c.scaled);
    }
}

// Rows of two features, of which only the rows named are fitted.
TEST(Scaling, FitsTheChosenRowsFeatureByFeature) {
    const std::vector<double> values = {0, 40, 100, -5, 2, 10, 4, 20};
    const std::vector<std::size_t> rows = {0, 2, 3};
    const Scaler quantile = Scaler::fit(Scaling::quantile, values.data(), 2, rows, 4, 3);
    EXPECT_EQ(quantile.quantiles(), (std::vector<std::vector<double>>{{0, 2, 4}, {10, 20, 40}}));
    const Scaler minMax = Scaler::fit(Scaling::minMax, values.data(), 2, rows, 4);
    EXPECT_EQ(minMax.min(), (std::vector<double>{0, 10}));
    EXPECT_EQ(minMax.max(), (std::vector<double>{4, 40}));
    const std::vector<double> probe = {3, 15, 1.7e9, -1};
    std::vector<float> scaled(4);
    quantile.scaleRows(probe.data(), 2, scaled.data());
    EXPECT_EQ(scaled, (std::vector<float>{0.75f, 0.25f, 1, 0}));
    minMax.scaleRows(probe.data(), 2, scaled.data());
    EXPECT_EQ(scaled, (std::vector<float>{0.75f, 1.0f / 6.0f, 1, 0}));
}

TEST(Scaling, NamesRoundTrip) {
    for (const Scaling kind : {Scaling::none, Scaling::minMax, Scaling::quantile}) {
        Scaling read = Scaling::none;
        ASSERT_TRUE(artmap_model::parseScaling(artmap_model::scalingName(kind), read));
        EXPECT_EQ(read, kind);
    }
    Scaling read = Scaling::none;
    EXPECT_FALSE(artmap_model::parseScaling("min-max", read));
}

}  // namespace
