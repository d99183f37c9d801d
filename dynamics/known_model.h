// The refusal of a network type that names no model.
#ifndef ARTMAP_DYNAMICS_KNOWN_MODEL_H
#define ARTMAP_DYNAMICS_KNOWN_MODEL_H

#include <artmap.h>

#include <string>

namespace artmap_dynamics {

// setNetworkType stores any value; the cycles run only the four models.
inline bool knownModel(artmap::RunModeType type) { return artmap::modelName(type) != nullptr; }

// What a cycle throws for a network type that names no model.
inline MsgException unknownModel(artmap::RunModeType type) {
    return MsgException("Called increasedGradientCAM() with NetworkType = " +
                        std::to_string(static_cast<int>(type)));
}

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_KNOWN_MODEL_H
