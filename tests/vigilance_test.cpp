// Vigilance: the match size, the test against rho with its tolerance, and
// match tracking, each at values where the precision of the arithmetic shows.
#include <artmap.h>
#include <gtest/gtest.h>

#include "test_access.h"

#include <cmath>
#include <vector>

namespace {

using TA = ArtmapTestAccess;

struct Match {
    const char* what;
    int M;
    std::vector<float> A, sigma;
    float rho;
    bool passes;
    float sum_x;
};

TEST(Vigilance, MatchPassesAtRhoLessTheTolerance) {
    const float halfUp1 = std::nextafter(0.5f, 1.0f);
    const float halfUp2 = std::nextafter(halfUp1, 1.0f);
    const Match cases[] = {
        {"rho 0 passes an empty match", 1, {0.25f, 0.75f}, {0.0f, 0.0f}, 0.0f, true, 0.0f},
        {"match equal to rho", 1, {0.25f, 0.75f}, {0.25f, 0.25f}, 0.5f, true, 0.5f},
        {"match one float below rho", 1, {0.25f, 0.75f}, {0.25f, 0.25f}, halfUp1, true, 0.5f},
        // rho - 1e-7 is 0.5000000192 in double; in float it would round to 0.5 and pass.
        {"match two floats below rho", 1, {0.25f, 0.75f}, {0.25f, 0.25f}, halfUp2, false, 0.5f},
        // rho - 1e-7f equals the match exactly; the double constant 1e-7 would fail it.
        {"match exactly at rho less the tolerance", 1, {1e-7f, 0.0f}, {1.0f, 1.0f}, 2.0f * 1e-7f, true, 1e-7f},
        {"match just below rho less the tolerance", 1, {std::nextafter(1e-7f, 0.0f), 0.0f}, {1.0f, 1.0f}, 2.0f * 1e-7f,
         false, std::nextafter(1e-7f, 0.0f)},
        // 2.49398327 / 3 is above rho - 1e-7 in double, below it once rounded to float.
        {"quotient in double", 3, {2.49398327f, 0, 0, 0, 0, 0}, {3.0f, 1, 1, 1, 1, 1}, 0.831327856f, true,
         2.49398327f},
        {"rho above one", 2, {0.25f, 0.5f, 0.75f, 0.5f}, {1, 1, 1, 1}, 1.0000002f, false, 2.0f},
        {"rho one", 2, {0.25f, 0.5f, 0.75f, 0.5f}, {1, 1, 1, 1}, 1.0f, true, 2.0f},
    };
    for (const Match& c : cases) {
        artmap net(c.M, 2);
        TA::A(net) = c.A;
        TA::sigma_i(net) = c.sigma;
        TA::rho(net) = c.rho;
        EXPECT_EQ(TA::passesVigilance(net), c.passes) << c.what;
        EXPECT_EQ(TA::sum_x(net), c.sum_x) << c.what;
        EXPECT_EQ(TA::rho(net), c.rho) << c.what;
    }
    const Match& quotient = cases[6];
    ASSERT_LT(double{quotient.sum_x / 3.0f}, double{quotient.rho} - double{1e-7f});
}

// The match size rounds after every addition: 0.75 plus three quarters of a
// float step, added one quarter at a time, stays 0.75.
TEST(Vigilance, MatchSizeRoundsAfterEveryAddition) {
    const float quarterStep = std::ldexp(1.0f, -26);
    artmap net(2, 2);
    TA::A(net) = {0.75f, quarterStep, quarterStep, quarterStep};
    TA::sigma_i(net) = {1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_NE(static_cast<float>(0.75 + 3.0 * quarterStep), 0.75f);
    TA::passesVigilance(net);
    EXPECT_EQ(TA::sum_x(net), 0.75f);
}

TEST(Vigilance, EmptyTopDownRowMatchesTheWholeInput) {
    artmap net(2, 2);
    TA::setC(net, 1);
    const float sample[2] = {0.3f, 0.9f};
    TA::complementCode(net, sample);
    TA::J(net) = 0;
    TA::F1signal_WTA(net);
    TA::rho(net) = 1.0f;
    float sumA = 0.0f;
    for (float a : TA::A(net)) sumA = static_cast<float>(sumA + double{a});
    EXPECT_EQ(TA::passesVigilance(net), sumA / 2.0 >= 1.0 - double{1e-7f});
    EXPECT_EQ(TA::sum_x(net), sumA);
}

TEST(MatchTracking, SetsRhoFromTheMatchInDouble) {
    struct Case {
        int M;
        float sum_x, eps, rho;
    };
    const Case cases[] = {
        {2, 1.6f, -0.001f, 0.799f},
        {2, 1.6f, 0.001f, 0.801f},
        {1, 0.9004f, -0.001f, 0.8994f},
        {2, 2.0f, -0.001f, 0.999f},
        {3, 2.58025408f, -0.001f, static_cast<float>(double{2.58025408f} / 3 + double{-0.001f})},
    };
    const Case& rounded = cases[4];
    ASSERT_NE(rounded.rho, rounded.sum_x / 3.0f + rounded.eps);
    for (const Case& c : cases) {
        artmap net(c.M, 2);
        net.setEps(c.eps);
        TA::sum_x(net) = c.sum_x;
        TA::rho(net) = 0.95f;  // no comparison with the previous vigilance
        TA::setC(net, 1);
        TA::eligible(net)[0] = 1;
        TA::matchTracking(net);
        EXPECT_EQ(TA::rho(net), c.rho) << "sum_x " << c.sum_x << ", eps " << c.eps;
        EXPECT_EQ(TA::eligible(net)[0], 1);
    }
}

}  // namespace
