// The one absolute tolerance of the dynamics: ties between best nodes, point
// boxes, the vigilance test and ties between class outputs.
#ifndef ARTMAP_DYNAMICS_TOLERANCE_H
#define ARTMAP_DYNAMICS_TOLERANCE_H

// The float nearest to 10^-7; comparisons promote it unchanged to double.
constexpr float kTolerance = 1e-7f;

#endif  // ARTMAP_DYNAMICS_TOLERANCE_H
