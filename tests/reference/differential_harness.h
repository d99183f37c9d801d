// Runs the library and the reference network side by side on the same calls and
// reports the first float on which they differ, with the call that led to it.
#ifndef ARTMAP_DIFFERENTIAL_HARNESS_H
#define ARTMAP_DIFFERENTIAL_HARNESS_H

#include "artmap_reference.h"
#include "random_networks.h"
#include "reference_weight_file.h"

#include <artmap.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace differential {

inline std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Bit for bit, except that any NaN equals any other: the sign and payload of a NaN
// are not results.
inline bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

inline std::string floatText(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", double(v), unsigned(bitsOf(v)));
    return text;
}

// Digits enough for every float to read back as itself.
constexpr int kRoundTripDigits = 9;

inline std::string rowText(const std::vector<float>& a) {
    std::string text = "{";
    for (std::size_t i = 0; i < a.size(); ++i) text += (i ? ", " : "") + floatText(a[i]);
    return text + "}";
}

struct Settings {
    artmap::RunModeType model = artmap::DEFAULT;
    float rhoBar = 0, rhoBarTest = 0, alpha = 0.01f, beta = 1, eps = -0.001f, p = 1;
};

inline std::string settingsText(const Settings& s) {
    std::ostringstream text;
    text.precision(kRoundTripDigits);
    text << "model " << artmap::modelName(s.model) << ", rhoBar " << s.rhoBar << ", rhoBarTest " << s.rhoBarTest
         << ", alpha " << s.alpha << ", beta " << s.beta << ", eps " << s.eps << ", p " << s.p;
    return text.str();
}

// One library network and one reference network that receive the same calls.
class NetworkPair {
public:
    // With records, the library writes an activation record for every test (which also
    // keeps its batch tests on the calling thread); without, none is compared.
    NetworkPair(int M, int L, std::string scenario, bool records = true)
        : lib(M, L), ref(M, L), scenario(std::move(scenario)), records(records), recordPath(uniqueRecordPath()) {
        if (records) openRecords();
    }
    ~NetworkPair() {
        lib.closeStreams();
        if (records) std::remove(recordPath.c_str());
    }
    NetworkPair(const NetworkPair&) = delete;
    NetworkPair& operator=(const NetworkPair&) = delete;

    void configure(const Settings& s) {
        lib.setNetworkType(s.model);
        lib.setRhoBar(s.rhoBar);
        lib.setRhoBarTest(s.rhoBarTest);
        lib.setAlpha(s.alpha);
        lib.setBeta(s.beta);
        lib.setEps(s.eps);
        lib.setP(s.p);
        ref.networkType = reference::Network::Model(int(s.model));
        ref.rhoBar = s.rhoBar;
        ref.rhoBarTest = s.rhoBarTest;
        ref.alpha = s.alpha;
        ref.beta = s.beta;
        ref.eps = s.eps;
        ref.p = s.p;
        settings = settingsText(s);
        note("configure");
    }

    void train(const std::vector<float>& a, int K) {
        note("train class " + std::to_string(K) + " on", a);
        lib.train(a.data(), K);
        ref.train(a.data(), K);
    }

    void test(const std::vector<float>& a) {
        note("test on", a);
        lib.test(a.data());
        referenceTest(a);
    }

    // The rows tested in one library batch call on `threads` threads, and one by one by
    // the reference with a generator started afresh for the batch. Every row's outputs
    // and best class must agree; the networks are then as the last row left them.
    std::string testBatch(const std::vector<std::vector<float>>& rows, int threads) {
        note("testBatch on " + std::to_string(threads) + " threads of " + std::to_string(rows.size()) + " rows, the first",
             rows.front());
        const int L = ref.getL();
        std::vector<float> outputs(rows.size() * L);
        std::vector<int> best(rows.size());
        lib.testBatch(flat(rows).data(), int(rows.size()), outputs.data(), best.data(), threads);
        const reference::TieDraws::FreshScope fresh;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            referenceTest(rows[r]);
            for (int k = 0; k < L; ++k)
                if (!sameFloat(outputs[r * L + k], ref.getOutput(k)))
                    return where("row " + std::to_string(r) + " " + rowText(rows[r]) + ": " +
                                 floatDifference("output " + std::to_string(k), outputs[r * L + k], ref.getOutput(k)));
            if (best[r] != ref.getMaxOutputIndex())
                return where("row " + std::to_string(r) + " " + rowText(rows[r]) + ": best class: library " +
                             std::to_string(best[r]) + ", reference " + std::to_string(ref.getMaxOutputIndex()));
        }
        return "";
    }

    // The rows trained in two library batch calls, the first `split` rows and the rest
    // continuing the first call's draws, and one by one by the reference with a generator
    // started afresh for them all. The calls must report the draws the reference took.
    std::string trainBatch(const std::vector<std::vector<float>>& rows, const std::vector<int>& labels, int split) {
        note("trainBatch of " + std::to_string(rows.size()) + " rows split after " + std::to_string(split) +
                 ", the first",
             rows.front());
        const std::vector<float> values = flat(rows);
        const int M = ref.getM(), count = int(rows.size());
        const unsigned long long first = lib.trainBatch(values.data(), labels.data(), split);
        const unsigned long long second =
            lib.trainBatch(values.data() + std::size_t(split) * M, labels.data() + split, count - split, first);
        const reference::TieDraws::FreshScope fresh;
        const long before = reference::TieDraws::taken();
        for (std::size_t r = 0; r < rows.size(); ++r) ref.train(rows[r].data(), labels[r]);
        const long draws = reference::TieDraws::taken() - before;
        if (first + second != static_cast<unsigned long long>(draws))
            return where("draws of the batches: library " + std::to_string(first) + " + " + std::to_string(second) +
                         ", reference " + std::to_string(draws));
        return "";
    }

    // A reference to one library threshold, which a host may keep across calls.
    struct HeldThreshold {
        float* library;
        bool bottomUp;
        int i, j;
    };
    HeldThreshold hold(bool bottomUp, int i, int j) {
        return {bottomUp ? &lib.tauIj(i, j) : &lib.tauJi(i, j), bottomUp, i, j};
    }
    // The host writes the held threshold, and the reference's own, with v.
    void writeThrough(const HeldThreshold& held, float v) {
        note((held.bottomUp ? "tauIj" : "tauJi") + element(held.i, held.j) + " =", {v});
        *held.library = v;
        (held.bottomUp ? ref.tauIj(held.i, held.j) : ref.tauJi(held.i, held.j)) = v;
    }

    // Both networks load these nodes, the library from their weight file.
    void readWeights(const reference::NodeSet& nodes) {
        note("fread of a weight file with " + std::to_string(nodes.count) + " nodes");
        std::istringstream in(reference::weightFileText(nodes, 2 * ref.getM()));
        lib.fread(in, "");
        ref.loadNodes(nodes);
    }

    // Both networks take these map weights (k + j * L), the library from their file.
    void readMapWeights(const std::vector<float>& weights) {
        note("fread of map weights");
        std::istringstream in(reference::mapWeightText(weights, ref.getL()));
        lib.fread(in, "dMapWeights");
        ref.loadMapWeights(weights);
    }

    // Outputs, best class, node count, node classes and every committed threshold.
    std::string firstDifference() {
        if (lib.getC() != ref.getC())
            return where("C: library " + std::to_string(lib.getC()) + ", reference " + std::to_string(ref.getC()));
        for (int k = 0; k < ref.getL(); ++k)
            if (!sameFloat(lib.getOutput(k), ref.getOutput(k)))
                return where(floatDifference("output " + std::to_string(k), lib.getOutput(k), ref.getOutput(k)));
        if (lib.getMaxOutputIndex() != ref.getMaxOutputIndex())
            return where("getMaxOutputIndex: library " + std::to_string(lib.getMaxOutputIndex()) + ", reference " +
                         std::to_string(ref.getMaxOutputIndex()));
        const int twoM = 2 * ref.getM();
        for (int j = 0; j < ref.getC(); ++j) {
            if (lib.getNodeClass(j) != ref.getNodeClass(j))
                return where("class of node " + std::to_string(j) + ": library " + std::to_string(lib.getNodeClass(j)) +
                             ", reference " + std::to_string(ref.getNodeClass(j)));
            for (int i = 0; i < twoM; ++i) {
                if (!sameFloat(lib.tauIj(i, j), ref.tauIj(i, j)))
                    return where(floatDifference("tauIj" + element(i, j), lib.tauIj(i, j), ref.tauIj(i, j)));
                if (!sameFloat(lib.tauJi(i, j), ref.tauJi(i, j)))
                    return where(floatDifference("tauJi" + element(i, j), lib.tauJi(i, j), ref.tauJi(i, j)));
            }
        }
        return "";
    }

    // The weight file (which carries the instance counts) and the activation records
    // of the tests since the last such check.
    std::string filesDiffer() {
        if (!ref.mapLoaded()) {
            std::ostringstream out;
            lib.fwrite(out);
            const std::string expected = reference::weightFileText(ref);
            if (out.str() != expected) return where("weight file: " + lineDifference(out.str(), expected));
        }
        if (!records) return "";
        lib.closeStreams();
        std::ifstream in(recordPath);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string expected = refRecords.str();
        const std::string verdict =
            written == expected ? "" : where("activation records (one line per test): " + lineDifference(written, expected));
        openRecords();
        return verdict;
    }

    artmap& library() { return lib; }
    reference::Network& model() { return ref; }

private:
    static std::string uniqueRecordPath() {
        static std::atomic<int> serial{0};
        return ::testing::TempDir() + "differential_yjs_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    }

    void referenceTest(const std::vector<float>& a) {
        ref.test(a.data());
        if (!records) return;
        for (int j = 0; j < ref.getC(); ++j) refRecords << ref.activation(j) << ' ';
        refRecords << '\n';
    }

    static std::vector<float> flat(const std::vector<std::vector<float>>& rows) {
        std::vector<float> values;
        for (const std::vector<float>& row : rows) values.insert(values.end(), row.begin(), row.end());
        return values;
    }

    void openRecords() {
        auto* stream = new std::ofstream(recordPath, std::ios::trunc);
        stream->precision(kRoundTripDigits);
        lib.requestOutput("yjs", stream);
        refRecords.str("");
        refRecords.clear();
        refRecords.precision(kRoundTripDigits);
    }

    // Keeps the last call for the report; its values are only formatted on a failure.
    void note(const std::string& call, const std::vector<float>& values = {}) {
        ++steps;
        lastCall = call;
        lastValues = values;
    }

    std::string where(const std::string& what) const {
        return scenario + ", " + settings + "\n  after call " + std::to_string(steps) + ": " + lastCall +
               (lastValues.empty() ? "" : " " + rowText(lastValues)) + "\n  " + what;
    }

    static std::string element(int i, int j) { return "(" + std::to_string(i) + ", " + std::to_string(j) + ")"; }

    static std::string floatDifference(const std::string& name, float library, float reference) {
        return name + ": library " + floatText(library) + ", reference " + floatText(reference);
    }

    static std::string lineDifference(const std::string& library, const std::string& reference) {
        std::istringstream a(library), b(reference);
        std::string lineA, lineB;
        for (int line = 1;; ++line) {
            const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
            if (!moreA && !moreB) return "same lines, different bytes";
            if (lineA != lineB || moreA != moreB)
                return "line " + std::to_string(line) + "\n    library:   " + (moreA ? lineA : "(end)") +
                       "\n    reference: " + (moreB ? lineB : "(end)");
        }
    }

    artmap lib;
    reference::Network ref;
    std::string scenario;
    std::string settings;  // as the last configure set them
    bool records;
    std::string recordPath;
    std::ostringstream refRecords;
    long steps = 0;
    std::string lastCall;
    std::vector<float> lastValues;
};

// Where the random parameters of a scenario family lie.
struct SettingsRange {
    float minRhoBar, maxRhoBar;
    float minBeta, maxBeta;
    std::vector<float> powers;
};

inline Settings randomSettings(RandomValues& rng, artmap::RunModeType model, const SettingsRange& range) {
    Settings s;
    s.model = model;
    s.rhoBar = rng.spanWithEnds(range.minRhoBar, range.maxRhoBar);
    s.rhoBarTest = rng.chance(0.3) ? 0.0f : rng.spanWithEnds(0.0f, 1.0f);
    s.alpha = rng.pick(std::vector<float>{0.01f, 0.0f, 0.5f, 0.001f, 1.0f, rng.unit()});
    s.beta = rng.spanWithEnds(range.minBeta, range.maxBeta);
    s.eps = rng.pick(std::vector<float>{-0.001f, 0.001f, -0.05f, 0.0f});
    s.p = rng.pick(range.powers);
    return s;
}

// Runs body on a new thread, whose tie-breaking draws start from the first value of
// the sequence, in the library and in the reference alike.
template <class Body>
auto inFreshThread(Body body) -> decltype(body()) {
    decltype(body()) result{};
    std::thread([&] { result = body(); }).join();
    return result;
}

// How many times the default number of networks each family runs: the environment
// variable ARTMAP_DIFFERENTIAL_SCALE (a positive integer; 1 when unset), for long runs
// such as ARTMAP_DIFFERENTIAL_SCALE=50 ctest -R differential.
inline int runScale() {
    const char* text = std::getenv("ARTMAP_DIFFERENTIAL_SCALE");
    const int n = text ? std::atoi(text) : 1;
    return n > 0 ? n : 1;
}

// The routes of the library's passes. Each family runs on every route this machine has, each
// against the reference, the plain scalar network: every route gives the plain route's bits.
inline const std::vector<std::string> kRoutes{"plain", "avx2", "avx512"};

// The library's passes on one route for a scope, on the fastest again after it. Where this
// processor or build lacks the route, runs() is false and the route is left as it was.
class ForcedRoute {
public:
    explicit ForcedRoute(const std::string& name) {
        try {
            artmap::setRoute(name);
            forced = true;
        } catch (const MsgException&) {
        }
    }
    ~ForcedRoute() { artmap::setRoute("fastest"); }
    ForcedRoute(const ForcedRoute&) = delete;
    ForcedRoute& operator=(const ForcedRoute&) = delete;

    bool runs() const { return forced; }

private:
    bool forced = false;
};

// A family of networks on one route, and the name of its test: family_route.
template <class Family>
using OnRoute = std::tuple<Family, std::string>;

template <class Family>
std::string nameOnRoute(const ::testing::TestParamInfo<OnRoute<Family>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
}

constexpr artmap::RunModeType kModels[] = {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB};

}  // namespace differential

#endif  // ARTMAP_DIFFERENTIAL_HARNESS_H
