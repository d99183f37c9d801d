// Sizing the working state for a number of nodes.
#include "dynamics/working.h"

#include "dynamics/passes/class_pass.h"

#include <cstddef>

namespace artmap_dynamics {

Working::Working(int twoM, int L, int nodes)
    : A(static_cast<std::size_t>(twoM)),
      x(static_cast<std::size_t>(twoM)),
      sigma_i(static_cast<std::size_t>(twoM)),
      sigma_k(static_cast<std::size_t>(L)) {
    resizeNodes(nodes);
}

void Working::resizeNodes(int nodes) {
    const auto count = static_cast<std::size_t>(nodes);
    for (std::vector<float>* vector : {&y, &Y, &T, &S, &H}) vector->resize(count);
    eligible.resize(count);
    tieList.resize(count);
    poweredCost.resize(count);
    pointBox.resize(count);
    classRuns.resize(classSumsScratch(nodes, static_cast<int>(sigma_k.size())));
    creditedNodes.resize(count);
    // The search pushes at most every node on the heap: reserved, so that it never allocates.
    ranking.reserve(count);
    rankingTaken.reserve(count);
}

}  // namespace artmap_dynamics
