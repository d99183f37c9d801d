// Accuracy of each model with default parameters on the circle-in-the-square
// problem: one pass over 1000 training points, 10000 fresh test points.
#include <artmap.h>
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Point {
    float features[2];
    int label;  // 1 inside the circle of area 1/2 centred in the unit square
};

// Uniform points from a fixed-seed engine, mapped to [0, 1) by the engine's
// top 24 bits so that the points do not depend on the library's distributions.
std::vector<Point> circleInTheSquare(std::mt19937& engine, int count) {
    const double radiusSquared = 1.0 / (2.0 * 3.14159265358979323846);
    std::vector<Point> points;
    for (int n = 0; n < count; ++n) {
        Point p{};
        for (float& f : p.features) f = static_cast<float>(engine() >> 8) * (1.0f / 16777216.0f);
        const double dx = p.features[0] - 0.5, dy = p.features[1] - 0.5;
        p.label = dx * dx + dy * dy < radiusSquared ? 1 : 0;
        points.push_back(p);
    }
    return points;
}

struct Benchmark {
    const char* model;
    double floor;  // a few points below the measured accuracy
};

class CircleInTheSquare : public testing::TestWithParam<Benchmark> {};

INSTANTIATE_TEST_SUITE_P(AllModels, CircleInTheSquare,
                         testing::Values(Benchmark{"fuzzy", 0.90}, Benchmark{"default", 0.92},
                                         Benchmark{"ic", 0.92}, Benchmark{"distrib", 0.86}),
                         [](const testing::TestParamInfo<Benchmark>& info) { return std::string(info.param.model); });

TEST_P(CircleInTheSquare, OnePassReachesTheAccuracyFloor) {
    std::mt19937 engine(20240611u);
    const std::vector<Point> training = circleInTheSquare(engine, 1000);
    const std::vector<Point> testing = circleInTheSquare(engine, 10000);

    artmap net(2, 2);
    net.setParam("Model", GetParam().model);
    for (const Point& p : training) net.train(p.features, p.label);
    int correct = 0;
    for (const Point& p : testing) {
        net.test(p.features);
        if (net.getMaxOutputIndex() == p.label) ++correct;
    }
    const double accuracy = correct / 10000.0;
    std::cout << GetParam().model << ": accuracy " << 100.0 * accuracy << "% with " << net.getC()
              << " committed nodes\n";
    EXPECT_GE(accuracy, GetParam().floor);
    EXPECT_GT(net.getC(), 1);
    EXPECT_LT(net.getC(), 1000);
}

}  // namespace
