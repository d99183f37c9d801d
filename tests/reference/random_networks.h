// Random samples, thresholds and networks from a fixed seed, for the differential tests.
#ifndef ARTMAP_RANDOM_NETWORKS_H
#define ARTMAP_RANDOM_NETWORKS_H

#include "artmap_reference.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace differential {

enum class Features {
    unit,         // in [0, 1]
    everyBinade,  // from every binade of [0, 1], its edges and just outside it
    farOutside,   // some far outside [0, 1], as large as floats go
};

// Random values from a fixed seed.
class RandomValues {
public:
    explicit RandomValues(std::uint32_t seed) : engine(seed) {}

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine); }
    // A multiple of 2^-24 in [0, 1).
    float unit() { return float(engine() >> 8) * 0x1p-24f; }
    float uniform(float lo, float hi) { return lo + (hi - lo) * unit(); }
    // Within [lo, hi], landing on either end now and then.
    float spanWithEnds(float lo, float hi) {
        if (chance(0.15)) return chance(0.5) ? lo : hi;
        return uniform(lo, hi);
    }
    template <class T>
    const T& pick(const std::vector<T>& from) { return from[between(0, int(from.size()) - 1)]; }

    // A value in [0, 1] from any binade (subnormals included), or one of the values
    // at the edges of that range: 0, 1, 0.5, +-0, the smallest floats, their
    // neighbours, and values just outside [0, 1].
    float anyBinade() {
        static const std::vector<float> edges = {
            0.0f, -0.0f, 1.0f, 0.5f, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MIN, std::nextafter(FLT_MIN, 0.0f),
            std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), std::nextafter(0.5f, 0.0f),
            std::nextafter(0.5f, 1.0f), -1e-7f, 1.0000001f, -0.25f, 1.25f, 1e-7f, 0.9999999f};
        if (chance(0.3)) return pick(edges);
        const int exponent = between(-150, -1);
        return float(std::ldexp(1.0 + double(unit()), exponent));
    }

    // A value of either sign far outside [0, 1], often in the largest binades, now and
    // then; otherwise a value in [0, 1].
    float farOutside() {
        if (!chance(0.4)) return unit();
        const int exponent = chance(0.5) ? between(2, 127) : between(120, 127);  // sums that overflow
        const float magnitude = float(std::ldexp(1.0 + double(unit()), exponent));
        return chance(0.5) ? magnitude : -magnitude;
    }

    std::vector<float> row(int M, Features kind) {
        std::vector<float> a(M);
        for (float& v : a) v = kind == Features::everyBinade ? anyBinade() : kind == Features::farOutside ? farOutside() : unit();
        return a;
    }

private:
    std::mt19937 engine;
};

enum class Thresholds {
    fastLearning,  // each node 1 - A of a sample in both matrices, as commitment and fast learning leave it
    general,       // independent values in [0, 1] in each matrix, as slow or distributed learning leaves them
    everyBinade,   // values from every binade, the edges of [0, 1] and just outside it
    mixed,         // mostly fast-learning nodes, with general and every-binade ones among them
    farOutside,    // some of either sign far outside [0, 1], so that signals overflow to infinities or NaN
};

// A random network of count nodes, some of them copies of others. The samples whose codes made fast-learning nodes go
// to sources, for inputs that land exactly on a node.
inline reference::NodeSet randomNodes(RandomValues& rng, Thresholds kind, int M, int L, int count,
                                      std::vector<std::vector<float>>& sources) {
    reference::NodeSet nodes;
    nodes.count = count;
    for (int j = 0; j < count; ++j) {
        if (j > 0 && rng.chance(0.15)) {  // a copy of an earlier node, so that nodes tie
            const int from = rng.between(0, j - 1);
            const std::size_t width = 2 * std::size_t(M), start = from * width;
            for (std::size_t i = 0; i < width; ++i) nodes.bottomUp.push_back(nodes.bottomUp[start + i]);
            for (std::size_t i = 0; i < width; ++i) nodes.topDown.push_back(nodes.topDown[start + i]);
            nodes.classes.push_back(rng.between(0, L - 1));
            nodes.counts.push_back(nodes.counts[from]);
            continue;
        }
        Thresholds node = kind;
        if (kind == Thresholds::mixed)
            node = rng.chance(0.8) ? Thresholds::fastLearning : rng.chance(0.5) ? Thresholds::general : Thresholds::everyBinade;
        if (node == Thresholds::fastLearning) {
            sources.push_back(rng.row(M, Features::unit));
            std::vector<float> A = sources.back();
            for (int i = 0; i < M; ++i) A.push_back(1.0f - A[i]);
            for (float v : A) nodes.bottomUp.push_back(1.0f - v);
            for (float v : A) nodes.topDown.push_back(1.0f - v);
        } else {
            auto threshold = [&] {
                if (node == Thresholds::farOutside) return rng.farOutside();
                return node == Thresholds::everyBinade || rng.chance(0.2) ? rng.anyBinade() : rng.unit();
            };
            for (int i = 0; i < 2 * M; ++i) nodes.bottomUp.push_back(threshold());
            for (int i = 0; i < 2 * M; ++i) nodes.topDown.push_back(threshold());
        }
        nodes.classes.push_back(rng.between(0, L - 1));
        nodes.counts.push_back(rng.chance(0.5) ? float(rng.between(1, 40)) : rng.uniform(1.0f, 300.0f));
    }
    return nodes;
}

// A sample landing on a node, a uniform one, or a wide one (features as `wide` gives them).
inline std::vector<float> sample(RandomValues& rng, int M, const std::vector<std::vector<float>>& sources,
                                 Features wide) {
    if (!sources.empty() && rng.chance(0.5)) return rng.pick(sources);
    return rng.row(M, rng.chance(0.5) ? wide : Features::unit);
}

// Far-outside thresholds meet far-outside samples; every other kind, samples from every binade.
inline Features wideSamples(Thresholds kind) {
    return kind == Thresholds::farOutside ? Features::farOutside : Features::everyBinade;
}

}  // namespace differential

#endif  // ARTMAP_RANDOM_NETWORKS_H
