// Floats of every kind a network may hold, and their bits, for the tests of the passes.
#ifndef ARTMAP_TESTS_FLOAT_VALUES_H
#define ARTMAP_TESTS_FLOAT_VALUES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <initializer_list>
#include <random>
#include <vector>

inline std::uint32_t floatBits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The bits of every float of the vectors, one after another.
inline std::vector<std::uint32_t> floatBits(std::initializer_list<const std::vector<float>*> vectors) {
    std::vector<std::uint32_t> bits;
    for (const std::vector<float>* v : vectors)
        for (float x : *v) bits.push_back(floatBits(x));
    return bits;
}

// Exact 0, 1 and 0.5, a uniform value, one just outside [0, 1], any binade from 2^-40 up to
// 2^(highestBinade - 1), a subnormal, and the negative of any of them.
inline float anyFloat(std::mt19937& engine, int highestBinade) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float v;
    switch (engine() % 8) {
        case 0: v = 0.0f; break;
        case 1: v = 1.0f; break;
        case 2: v = 0.5f; break;
        case 3: v = std::nextafter(1.0f, 2.0f); break;
        case 4: v = std::ldexp(1.0f + unit(engine), static_cast<int>(engine() % (highestBinade + 40)) - 40); break;
        case 5: v = std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + engine() % 1000); break;
        default: v = unit(engine); break;
    }
    return engine() % 6 == 0 ? -v : v;
}

#endif  // ARTMAP_TESTS_FLOAT_VALUES_H
