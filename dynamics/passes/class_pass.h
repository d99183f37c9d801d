// The passes over the nodes class by class: the class outputs of distributed prediction,
// and the nodes that distributed learning credits.
#ifndef ARTMAP_DYNAMICS_PASSES_CLASS_PASS_H
#define ARTMAP_DYNAMICS_PASSES_CLASS_PASS_H

#include "dynamics/passes/processor.h"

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
// pass may overwrite.
void classSums(ClassedNodes in, float* sums, float* scratch);

// The floats of scratch that classSums needs for so many nodes and classes.
std::size_t classSumsScratch(int nodes, int classes);

// The nodes of class k, and whether every node's count is finite.
struct CreditedNodes {
    int nodes;  // written to found[0, nodes), ascending
    bool finiteCounts;
};

// The nodes j with nodeClass[j] == k, into found, which holds `nodes` ints.
CreditedNodes creditedNodes(const int* nodeClass, const float* counts, int nodes, int k, int* found);

// y[j] = float(norm * y[j]) for the nodes of class k, +0 for the others.
void keepClass(const int* nodeClass, int nodes, int k, double norm, float* y);

// Why every route gives these results. A class's sum is a chain of float additions in node
// order, one per node of the class. The plain loop makes the chains of all classes one node
// at a time, each step waiting, through memory, on the last one of its class. The vector
// routes first gather the activations of each class into a run of their own, in node order;
// the runs' chains then advance side by side in registers, one addition of each class per
// step. Every sum receives the same additions in the same order, so it has the plain loop's
// bits. The credited nodes are gathered the same way, as their indices, and the kept class is
// scaled lane by lane with the plain loop's double product rounded once.

// One machine's implementation of the three; every one gives the plain loops' results.
struct ClassPasses {
    void (*classSums)(ClassedNodes in, float* sums, float* scratch);
    CreditedNodes (*creditedNodes)(const int* nodeClass, const float* counts, int nodes, int k, int* found);
    void (*keepClass)(const int* nodeClass, int nodes, int k, double norm, float* y);

    explicit operator bool() const { return classSums != nullptr; }
};
using ClassRoute = Route<ClassPasses>;

// The routes this machine can run, the plain loops first and the fastest last. The passes
// above run the route in force (processor.h): under a rounding mode other than to nearest,
// the plain loops.
std::vector<ClassRoute> classRoutes();

// The plain loops: the exact meaning, and the route of machines without AVX2.
extern const ClassPasses classPasses_plain;

// Each class's nodes gathered apart with AVX2, eight at a time; only where the processor has
// AVX2.
extern const ClassPasses classPasses_avx2;

// Sixteen nodes to an AVX-512 register; only where the processor has AVX-512.
extern const ClassPasses classPasses_avx512;

// The most classes whose nodes the gathered class sums (AVX2, AVX-512) gather apart; more are
// left to the plain loop.
constexpr int kGatheredClasses = 8;

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_PASSES_CLASS_PASS_H
