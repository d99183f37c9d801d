// The network object: construction, copies, typed accessors and node commitment.
#include <artmap.h>

#include "core/network_state.h"
#include "core/saturate.h"
#include "diag/trace.h"

#include <algorithm>
#include <string>

namespace {

int checked(int value, bool valid, const char* name, const char* complaint) {
    if (!valid)
        throw MsgException(std::string("artmap::artmap() - ") + name + complaint + " (" + std::to_string(value) + ")");
    return value;
}

// The fewest nodes the per-node vectors grow to at the first commitment.
constexpr int kFirstNodeCapacity = 16;

}  // namespace

namespace artmap_core {

NetworkState::NetworkState(int M, int L, int N)
    : networkType(artmap::DEFAULT),
      M(checked(M, M >= 0, "M", " must not be negative")),
      L(checked(L, L >= 0, "L", " must not be negative")),
      rhoBar(0.0f),
      rhoBarTest(0.0f),
      alpha(0.01f),
      beta(1.0f),
      eps(-0.001f),
      p(1.0f),
      C(0),
      // N is checked before the first storage it sizes.
      tauIjStorage(static_cast<size_t>(checked(N, N >= 1, "N", " must be at least 1")), 2 * static_cast<size_t>(M)),
      tauJiStorage(static_cast<size_t>(N), 2 * static_cast<size_t>(M)),
      dMapLoaded(false),
      eligibilityThreshold(static_cast<float>(M)),
      twoM(2 * M),
      N(N),
      nodeCapacity(0),
      work(twoM, L, 0) {}

void NetworkState::reserveNodes(int nodes) {
    if (nodes <= nodeCapacity) return;
    nodeCapacity = std::min(N, std::max({nodes, 2 * nodeCapacity, kFirstNodeCapacity}));
    const auto count = static_cast<size_t>(nodeCapacity);
    c.resize(count);
    nodeClass.resize(count);
    if (dMapLoaded) dMapWeights.resize(std::max(dMapWeights.size(), count * static_cast<size_t>(L)));
    work.resizeNodes(nodeCapacity);
}

}  // namespace artmap_core

artmap::artmap(int M, int L, int N) : impl(std::make_unique<artmap_core::NetworkState>(M, L, N)) {
    artmap_trace::Scope trace(4, [&](std::ostream& out) {
        out << "artmap::artmap(M = " << M << ", L = " << L << ")\n";
    });
}

// A copied vector has room for its entries only: the search's heaps get theirs back.
artmap::artmap(const artmap& other) : impl(std::make_unique<artmap_core::NetworkState>(*other.impl)) {
    impl->work.resizeNodes(impl->nodeCapacity);
}

artmap& artmap::operator=(const artmap& other) {
    auto& s = state();
    s = other.state();
    s.work.resizeNodes(s.nodeCapacity);
    return *this;
}

artmap::~artmap() { artmap_trace::Scope trace(4, "artmap::~artmap()\n"); }

void artmap::setNetworkType(RunModeType type) { state().networkType = type; }
artmap::RunModeType artmap::getNetworkType() const { return state().networkType; }

// The arrays keep their construction sizes, so M and L can only be "set" to what they are.
void artmap::setM(int newM) {
    auto& s = state();
    if (newM != s.twoM / 2)
        throw MsgException("artmap::setM() - cannot change M from its construction value " +
                           std::to_string(s.twoM / 2) + " (" + std::to_string(newM) + ")");
    s.M = newM;
}
int artmap::getM() const { return state().M; }

void artmap::setL(int newL) {
    auto& s = state();
    const int constructed = static_cast<int>(s.work.sigma_k.size());
    if (newL != constructed)
        throw MsgException("artmap::setL() - cannot change L from its construction value " +
                           std::to_string(constructed) + " (" + std::to_string(newL) + ")");
    s.L = newL;
}
int artmap::getL() const { return state().L; }

void artmap::setRhoBar(float value) { state().rhoBar = value; }
float artmap::getRhoBar() const { return state().rhoBar; }
void artmap::setRhoBarTest(float value) { state().rhoBarTest = value; }
float artmap::getRhoBarTest() const { return state().rhoBarTest; }
void artmap::setAlpha(float value) { state().alpha = value; }
float artmap::getAlpha() const { return state().alpha; }
void artmap::setBeta(float value) { state().beta = value; }
float artmap::getBeta() const { return state().beta; }
void artmap::setEps(float value) { state().eps = value; }
float artmap::getEps() const { return state().eps; }
void artmap::setP(float value) { state().p = value; }
float artmap::getP() const { return state().p; }

int artmap::getC() const { return state().C; }
int artmap::getN() const { return state().N; }

int artmap::getNodeClass(int index) const {
    const auto& s = state();
    if (index < 0 || index >= s.C || s.dMapLoaded) return -1;
    return s.nodeClass[index];
}

int artmap::getLtmRequired() const { return saturatedProduct({8, state().C, state().M}); }

// A row handed out may be written through the reference at any time, so it counts as used.
float& artmap::tauIj(int i, int j) {
    auto& s = state();
    s.tauIjStorage.markUsed(static_cast<size_t>(j));
    return s.tauIjStorage[i + static_cast<size_t>(j) * s.twoM];
}
float& artmap::tauJi(int i, int j) {
    auto& s = state();
    s.tauJiStorage.markUsed(static_cast<size_t>(j));
    return s.tauJiStorage[i + static_cast<size_t>(j) * s.twoM];
}

const float* artmap::bottomUpRow(int j) const {
    return state().tauIjStorage.data() + static_cast<size_t>(j) * state().twoM;
}
const float* artmap::topDownRow(int j) const {
    return state().tauJiStorage.data() + static_cast<size_t>(j) * state().twoM;
}

// Commits the next free slot to the current input A and target class K: its
// thresholds 1 - A make the node's weights equal to the input.
void artmap::newNode() {
    auto& s = state();
    Working& w = s.work;
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::write([&](std::ostream& out) {
            out << "Committing new node: " << s.C + 1 << " mapping to category " << w.K << "\n";
        });
    }
    if (s.C + 1 >= s.N) growF2(2.0f);
    s.reserveNodes(s.C + 1);

    w.J = s.C;
    ++s.C;
    if (s.dMapLoaded) {
        float* mapRow = &s.dMapWeights[static_cast<size_t>(w.J) * s.L];
        std::fill(mapRow, mapRow + s.L, 0.0f);
        mapRow[w.K] = 1.0f;
    } else {
        s.nodeClass[w.J] = w.K;
    }
    std::fill(w.sigma_k.begin(), w.sigma_k.end(), 0.0f);
    w.sigma_k[w.K] = 1.0f;
    std::fill(w.Y.begin(), w.Y.begin() + s.C, 0.0f);
    std::fill(w.y.begin(), w.y.begin() + s.C, 0.0f);
    w.Y[w.J] = 1.0f;
    w.y[w.J] = 1.0f;
    const size_t row = static_cast<size_t>(w.J) * s.twoM;
    s.tauIjStorage.markUsed(static_cast<size_t>(w.J));
    s.tauJiStorage.markUsed(static_cast<size_t>(w.J));
    for (int i = 0; i < s.twoM; ++i) {
        const float threshold = 1.0f - w.A[i];
        s.tauJiStorage[row + i] = threshold;
        s.tauIjStorage[row + i] = threshold;
    }
    s.c[w.J] = 1.0f;
}

// Out of node slots: a library must not end its host, so this throws and leaves
// every node as it was.
void artmap::growF2(float) {
    // The growth factor that newNode passes is ignored.
    artmap_trace::Scope trace(4, "growF2()\n");
    throw MsgException("Ran out of F2 nodes - increase default_initNumNodes");
}
