/*
 * Holds the plain loops that sum activations by class, gather one class's nodes and rescale them,
 * and sends callers to the implementation in force. The public functions ask the route table on
 * every call. The table starts with the plain loops and is offered the vector sets during static
 * initialisation.
 */
#include "dynamics/passes/class_pass.h"

#include <algorithm>
#include <cmath>

namespace artmap_dynamics {

namespace {

void classSums_plain(ClassedNodes in, float* sums, float*) {
    std::fill(sums, sums + in.classes, 0.0f);
    for (int j = 0; j < in.nodes; ++j) sums[in.nodeClass[j]] += in.activation[j];
}

CreditedNodes creditedNodes_plain(const int* nodeClass, const float* counts, int nodes, int k, int* found) {
    CreditedNodes credited{0, true};
    for (int j = 0; j < nodes; ++j) {
        if (nodeClass[j] == k) found[credited.nodes++] = j;
        // Tests the counts of all nodes, not class k's alone: creditAssignment() fills Y with 0
        // when any one is NaN or infinite.
        credited.finiteCounts = credited.finiteCounts && std::isfinite(counts[j]);
    }
    return credited;
}

void keepClass_plain(const int* nodeClass, int nodes, int k, double norm, float* y) {
    for (int j = 0; j < nodes; ++j) y[j] = nodeClass[j] == k ? static_cast<float>(norm * y[j]) : 0.0f;
}

}  // namespace

constexpr ClassPasses classPasses_plain{classSums_plain, creditedNodes_plain, keepClass_plain};

// Each class gathered apart, with room for a whole register of sixteen past its last node.
std::size_t classSumsScratch(int nodes, int classes) {
    // 100 nodes in 3 classes need 100 + 16 * 3 = 148 floats; 9 classes exceed kGatheredClasses and
    // need none.
    return classes <= kGatheredClasses ? static_cast<std::size_t>(nodes) + 16 * static_cast<std::size_t>(classes) : 0;
}

namespace {
RouteTable<ClassPasses> routes(classPasses_plain);
// Must stay below routes: initialisers within a file run in declaration order.
[[maybe_unused]] const bool resolved =
    routes.resolve(ARTMAP_X86_ROUTE(classPasses_avx2), ARTMAP_X86_ROUTE(classPasses_avx512));

const ClassPasses& chosenClassPasses() { return routes.chosen(); }
}  // namespace

std::vector<ClassRoute> classRoutes() { return routes.machine(); }

void classSums(ClassedNodes in, float* sums, float* scratch) { chosenClassPasses().classSums(in, sums, scratch); }

CreditedNodes creditedNodes(const int* nodeClass, const float* counts, int nodes, int k, int* found) {
    return chosenClassPasses().creditedNodes(nodeClass, counts, nodes, k, found);
}

void keepClass(const int* nodeClass, int nodes, int k, double norm, float* y) {
    chosenClassPasses().keepClass(nodeClass, nodes, k, norm, y);
}

}  // namespace artmap_dynamics
