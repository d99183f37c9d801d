// The class outputs of distributed prediction: each class's sum of its nodes' activations.
#ifndef ARTMAP_DYNAMICS_CLASS_SUMS_PASS_H
#define ARTMAP_DYNAMICS_CLASS_SUMS_PASS_H

#include "dynamics/processor.h"

#include <cstddef>
#include <vector>

namespace artmap_dynamics {

// The nodes' activations Y and classes, each in [0, classes).
struct ClassedNodes {
    const float* activation;
    const int* nodeClass;
    int nodes;
    int classes;
};

// sums[k] = the float sum of Y_j over the nodes j of class k, from 0, each addition rounded
// to float, in node order. scratch holds classSumsScratch(nodes, classes) floats, which the
// pass may overwrite. Runs the fastest route of this machine.
void classSums(ClassedNodes in, float* sums, float* scratch);

// The floats of scratch that classSums needs for so many nodes and classes.
std::size_t classSumsScratch(int nodes, int classes);

using ClassSumsFn = void (*)(ClassedNodes in, float* sums, float* scratch);
using ClassSumsRoute = Route<ClassSumsFn>;

// The routes this machine can run, the plain loop first; classSums takes the last.
std::vector<ClassSumsRoute> classSumsRoutes();

// The plain loop: the exact meaning, and the route of machines without AVX2.
void classSums_plain(ClassedNodes in, float* sums, float* scratch);

// Each class's nodes gathered apart with AVX2, their sums then made side by side; only where
// the processor has AVX2.
void classSums_avx2(ClassedNodes in, float* sums, float* scratch);

// The most classes whose nodes classSums_avx2 gathers apart; it leaves more to the plain loop.
constexpr int kGatheredClasses = 8;

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_CLASS_SUMS_PASS_H
