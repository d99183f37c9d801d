// The library's tie-breaking generator, and which one a thread draws from.
#ifndef ARTMAP_DYNAMICS_TIE_GENERATOR_H
#define ARTMAP_DYNAMICS_TIE_GENERATOR_H

#include <cstdint>

namespace artmap_dynamics {

// A linear congruential generator whose state starts at 1; each draw is 15 bits.
class TieGenerator {
public:
    unsigned draw() {
        ++draws_;
        state_ = state_ * kMultiplier + kIncrement;
        return (state_ >> 16) & 0x7FFFu;
    }
    // Moves the state on by `steps` draws in O(log steps): the composition of affine maps
    // modulo 2^32, squared as in fast exponentiation.
    // Draws made so far by this object (skipped steps not included).
    std::uint64_t draws() const { return draws_; }
    void skip(std::uint64_t steps) {
        std::uint32_t multiplier = 1, increment = 0;  // accumulated map
        std::uint32_t stepMultiplier = kMultiplier, stepIncrement = kIncrement;
        for (; steps > 0; steps >>= 1) {
            if (steps & 1u) {
                multiplier *= stepMultiplier;
                increment = increment * stepMultiplier + stepIncrement;
            }
            stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
            stepMultiplier *= stepMultiplier;
        }
        state_ = state_ * multiplier + increment;
    }

private:
    static constexpr std::uint32_t kMultiplier = 214013u;
    static constexpr std::uint32_t kIncrement = 2531011u;
    std::uint32_t state_ = 1;
    std::uint64_t draws_ = 0;
};

// The generator the calling thread's choices draw from: its own, shared with nothing else
// in the process, unless a FreshTies is open on the thread.
TieGenerator& activeTieGenerator();

// While it lives, the calling thread draws from a generator of its own that starts afresh;
// the thread's previous generator is untouched and active again afterwards.
class FreshTies {
public:
    explicit FreshTies(TieGenerator start = TieGenerator());
    ~FreshTies();
    FreshTies(const FreshTies&) = delete;
    FreshTies& operator=(const FreshTies&) = delete;
    TieGenerator& generator() { return generator_; }

private:
    TieGenerator generator_;
    TieGenerator* previous_;
};

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_TIE_GENERATOR_H
