#include "dynamics/class_sums_pass.h"

#include <algorithm>

namespace artmap_dynamics {

void classSums_plain(ClassedNodes in, float* sums, float*) {
    std::fill(sums, sums + in.classes, 0.0f);
    for (int j = 0; j < in.nodes; ++j) sums[in.nodeClass[j]] += in.activation[j];
}

// Each class gathered apart, with room for a whole register of eight past its last node.
std::size_t classSumsScratch(int nodes, int classes) {
    return classes <= kGatheredClasses ? static_cast<std::size_t>(nodes) + 8 * static_cast<std::size_t>(classes) : 0;
}

std::vector<ClassSumsRoute> classSumsRoutes() {
    return machineRoutes(classSums_plain, ARTMAP_AVX2_ROUTE(classSums_avx2));
}

void classSums(ClassedNodes in, float* sums, float* scratch) {
    static const ClassSumsFn chosen = classSumsRoutes().back().pass;
    chosen(in, sums, scratch);
}

}  // namespace artmap_dynamics
