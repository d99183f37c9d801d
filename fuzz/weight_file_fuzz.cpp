// Fuzzes fread on weight files and map weight files. A refused file leaves the network
// exactly as it was; an accepted weight file reads back identically from what fwrite makes
// of it; training and testing after an accepted file give finite outputs, and what training
// leaves can be saved and read again.
//
// Input: one byte choosing the network, then the file text. The byte holds M - 1 (bits 0-1),
// L - 1 (bits 2-3), the model (bits 4-5), whether a map weight file follows the weight file
// in the same stream (bit 6) and whether the network has trained before reading (bit 7).
#include <artmap.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "test_access.h"

namespace {

using fuzz::require;
using Access = ArtmapTestAccess;

struct Setup {
    int M;
    int L;
    artmap::RunModeType model;
    bool mapWeights;
    bool trained;
};

Setup setupOf(std::uint8_t byte) {
    return {1 + (byte & 3), 1 + ((byte >> 2) & 3), static_cast<artmap::RunModeType>((byte >> 4) & 3),
            (byte & 0x40) != 0, (byte & 0x80) != 0};
}

// A few fixed inputs of M features, from corners to the middle of the unit cube.
std::vector<std::vector<float>> probes(int M) {
    std::vector<std::vector<float>> rows;
    for (int s = 0; s < 5; ++s) {
        std::vector<float> row(static_cast<std::size_t>(M));
        for (int i = 0; i < M; ++i) row[static_cast<std::size_t>(i)] = static_cast<float>((s * 7 + i * 3) % 10) / 9.0f;
        rows.push_back(row);
    }
    return rows;
}

template <class T>
void appendBytes(std::string& state, const T& value) {
    state.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void appendBytes(std::string& state, const std::vector<T>& values) {
    appendBytes(state, values.size());
    state.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Networks are built once per setup and then copied by assignment into a network of the
// same size: construction zero-fills every node slot, which would otherwise take most of
// each run.
const artmap& prototype(std::uint8_t byte) {
    static std::map<std::uint8_t, artmap> built;
    const auto found = built.find(byte);
    if (found != built.end()) return found->second;
    const Setup setup = setupOf(byte);
    artmap& network = built.emplace(byte, artmap(setup.M, setup.L)).first->second;
    network.setNetworkType(setup.model);
    if (setup.trained) {
        const auto rows = probes(setup.M);
        for (std::size_t s = 0; s < rows.size(); ++s) network.train(rows[s].data(), static_cast<int>(s) % setup.L);
    }
    return network;
}

// A network of M features and L classes to read a weight file back into. Reading replaces
// the node count and every committed node, which is all that fwrite writes, so one network
// per size serves every run.
artmap& readBackNetwork(int M, int L) {
    static std::map<std::pair<int, int>, artmap> networks;
    const auto found = networks.find({M, L});
    return found != networks.end() ? found->second : networks.emplace(std::make_pair(M, L), artmap(M, L)).first->second;
}

std::string weightFileOf(const artmap& network) {
    std::ostringstream out;
    network.fwrite(out);
    return out.str();
}

// Every field of the network as bytes, the weight file it writes and its class outputs,
// into state (a buffer kept between runs, so that no run allocates megabytes).
void snapshot(artmap& n, std::string& state) {
    const std::size_t slots = static_cast<std::size_t>(Access::N(n)) * static_cast<std::size_t>(Access::twoM(n));
    state.clear();
    appendBytes(state, n.getNetworkType());
    appendBytes(state, n.getM());
    appendBytes(state, n.getL());
    for (const float param : {n.getRhoBar(), n.getRhoBarTest(), n.getAlpha(), n.getBeta(), n.getEps(), n.getP()})
        appendBytes(state, param);
    appendBytes(state, n.getC());
    appendBytes(state, Access::J(n));
    appendBytes(state, Access::K(n));
    appendBytes(state, Access::rho(n));
    for (const auto* vector : {&Access::A(n), &Access::x(n), &Access::y(n), &Access::Y(n), &Access::T(n),
                               &Access::S(n), &Access::H(n), &Access::c(n), &Access::sigma_i(n),
                               &Access::sigma_k(n), &Access::dMapWeights(n)})
        appendBytes(state, *vector);
    appendBytes(state, Access::eligible(n));
    appendBytes(state, Access::nodeClass(n));
    appendBytes(state, Access::dMapLoaded(n));
    appendBytes(state, Access::eligibilityThreshold(n));
    appendBytes(state, Access::sum_x(n));
    if (slots > 0) {
        state.append(reinterpret_cast<const char*>(&n.tauIj(0, 0)), slots * sizeof(float));
        state.append(reinterpret_cast<const char*>(&n.tauJi(0, 0)), slots * sizeof(float));
    }
    if (!Access::dMapLoaded(n)) state += weightFileOf(n);
    for (int k = 0; k < n.getL(); ++k) appendBytes(state, n.getOutput(k));
}

// Reads with fread; on a refusal, requires the network to be as before and returns false.
bool readChanges(artmap& network, std::istream& in, const std::string& request) {
    static std::string before, after;
    snapshot(network, before);
    try {
        network.fread(in, request);
        return true;
    } catch (const MsgException& refusal) {
        require(!refusal.msg.empty(), "a refusal says why");
        snapshot(network, after);
        require(after == before, "a refused file leaves the network as it was", refusal.msg);
        return false;
    }
}

void requireFiniteOutputs(const artmap& network, const char* after) {
    for (int k = 0; k < network.getL(); ++k)
        require(std::isfinite(network.getOutput(k)), after, "output " + std::to_string(k));
}

// Tests and trains on the probes; every output stays finite, and unless map weights are
// loaded the trained network's weight file reads back.
void useNetwork(artmap& network, const Setup& setup) {
    const auto rows = probes(setup.M);
    for (const auto& row : rows) {
        network.test(row.data());
        requireFiniteOutputs(network, "test after an accepted file gives finite outputs");
    }
    for (std::size_t s = 0; s < rows.size(); ++s) {
        try {
            network.train(rows[s].data(), static_cast<int>(s) % setup.L);
            requireFiniteOutputs(network, "train after an accepted file gives finite outputs");
        } catch (const MsgException&) {
            // Out of node slots, or distributed learning with map weights: refused, not corrupted.
        }
        network.test(rows[s].data());
        requireFiniteOutputs(network, "test after training on an accepted file gives finite outputs");
    }
    if (Access::dMapLoaded(network)) return;
    artmap& reread = readBackNetwork(setup.M, setup.L);
    std::istringstream saved(weightFileOf(network));
    try {
        reread.fread(saved, "");
    } catch (const MsgException& refusal) {
        require(false, "what training leaves can be saved and read again", refusal.msg);
    }
}

void requireRoundTrip(const artmap& network, const Setup& setup) {
    const std::string written = weightFileOf(network);
    artmap& reread = readBackNetwork(setup.M, setup.L);
    std::istringstream in(written);
    try {
        reread.fread(in, "");
    } catch (const MsgException& refusal) {
        require(false, "fwrite's file of an accepted file reads back", refusal.msg);
    }
    require(weightFileOf(reread) == written, "an accepted file round-trips through fwrite", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Setup setup = setupOf(data[0]);
    static std::map<std::uint8_t, artmap> working;
    const artmap& start = prototype(data[0]);
    artmap& network = working.emplace(data[0], start).first->second;
    network = start;

    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!readChanges(network, in, "")) return 0;
    requireRoundTrip(network, setup);
    if (setup.mapWeights && !readChanges(network, in, "dMapWeights")) return 0;
    if (setup.mapWeights) {
        bool refused = false;
        try {
            weightFileOf(network);
        } catch (const MsgException&) {
            refused = true;
        }
        require(refused, "a network with map weights refuses to be saved");
    }
    useNetwork(network, setup);
    return 0;
}
