/*
 * Turns the costs of eligible nodes into shares of activation and scales them to a weighted total
 * of 1. The plain loops define the arithmetic, and each public function forwards to the
 * implementation the route table picks at that call. inverseCostTotal has to run before
 * costShares, which reads the powers and the total it leaves.
 */
#include "dynamics/passes/shares_pass.h"

#include <cmath>

namespace artmap_dynamics {

namespace {

int pointBoxes_plain(CostInputs in, float tolerance, unsigned char* pointBox) {
    int boxes = 0;
    for (int j = 0; j < in.nodes; ++j) {
        // The stored flag is 0 or 1, so adding it counts the boxes; a NaN cost fails the
        // comparison.
        pointBox[j] = in.eligible[j] && static_cast<float>(in.largestSignal - in.signal[j]) < tolerance;
        boxes += pointBox[j];
    }
    return boxes;
}

float inverseCostTotal_plain(CostInputs in, double* powered) {
    float total = 0.0f;
    for (int j = 0; j < in.nodes; ++j) {
        if (!in.eligible[j]) continue;
        // pow(x, 1) is exactly x: the default power needs no call.
        const double cost = in.largestSignal - in.signal[j];
        powered[j] = in.power == 1.0 ? cost : std::pow(cost, in.power);
        // Costs 0.5 and 0.25 at power 1 bring the total to 2, then 6, from which costShares gives
        // 1/3 and 2/3. Powered costs must not be 0: the total would be infinite and that node's
        // share NaN.
        total = static_cast<float>(total + 1.0 / powered[j]);
    }
    return total;
}

void costShares_plain(const unsigned char* eligible, const double* powered, float total, int nodes, float* y) {
    // Eligibility is tested first because powered holds nothing usable for the other nodes.
    for (int j = 0; j < nodes; ++j) y[j] = eligible[j] ? static_cast<float>(1.0 / (powered[j] * total)) : 0.0f;
}

double weightedSum_plain(const float* y, const float* counts, int nodes) {
    double sum = 0.0;
    for (int j = 0; j < nodes; ++j) sum += (counts ? static_cast<double>(counts[j]) : 1.0) * y[j];
    return sum;
}

void scaleActivation_plain(const float* y, const float* counts, double scale, int nodes, float* Y) {
    for (int j = 0; j < nodes; ++j)
        Y[j] = static_cast<float>(((counts ? static_cast<double>(counts[j]) : 1.0) * y[j]) * scale);
}

}  // namespace

constexpr SharePasses sharePasses_plain{pointBoxes_plain, inverseCostTotal_plain, costShares_plain,
                                        weightedSum_plain, scaleActivation_plain};

namespace {
RouteTable<SharePasses> routes(sharePasses_plain);
// Nothing reads this flag; its initialiser exists to run resolve() during loading.
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(sharePasses_avx2), ARTMAP_X86_ROUTE(sharePasses_avx512));

const SharePasses& chosenSharePasses() { return routes.chosen(); }
}  // namespace

std::vector<SharesRoute> sharesRoutes() { return routes.machine(); }

int pointBoxes(CostInputs in, float tolerance, unsigned char* pointBox) {
    return chosenSharePasses().pointBoxes(in, tolerance, pointBox);
}

float inverseCostTotal(CostInputs in, double* powered) { return chosenSharePasses().inverseCostTotal(in, powered); }

void costShares(const unsigned char* eligible, const double* powered, float total, int nodes, float* y) {
    chosenSharePasses().costShares(eligible, powered, total, nodes, y);
}

double weightedSum(const float* y, const float* counts, int nodes) {
    return chosenSharePasses().weightedSum(y, counts, nodes);
}

void scaleActivation(const float* y, const float* counts, double scale, int nodes, float* Y) {
    chosenSharePasses().scaleActivation(y, counts, scale, nodes, Y);
}

// One lookup serves both the sum and the scaling, so a route change cannot split them. For y =
// {0.25, 0.5} and counts = {2, 4} the sum is 2.5, and Y becomes {0.2, 0.8}.
void normaliseActivation(const float* y, const float* counts, int nodes, float* Y) {
    chosenSharePasses().normaliseActivation(y, counts, nodes, Y);
}

}  // namespace artmap_dynamics
