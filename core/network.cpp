// The network object: construction, copies, typed accessors and node commitment.
#include <artmap.h>

#include "core/saturate.h"
#include "diag/trace.h"
#include "dynamics/passes/class_pass.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kNodeSlots = 20000;

int nonNegative(int value, const char* name) {
    if (value < 0)
        throw MsgException(std::string("artmap::artmap() - ") + name + " must not be negative (" +
                           std::to_string(value) + ")");
    return value;
}

}  // namespace

artmap::artmap(int M, int L)
    : networkType(DEFAULT),
      M(nonNegative(M, "M")),
      L(nonNegative(L, "L")),
      rhoBar(0.0f),
      rhoBarTest(0.0f),
      alpha(0.01f),
      beta(1.0f),
      eps(-0.001f),
      p(1.0f),
      C(0),
      c(kNodeSlots),
      nodeClass(kNodeSlots),
      tauIjStorage(kNodeSlots, 2 * static_cast<size_t>(M)),
      tauJiStorage(kNodeSlots, 2 * static_cast<size_t>(M)),
      dMapLoaded(false),
      eligibilityThreshold(static_cast<float>(M)),
      twoM(2 * M),
      N(kNodeSlots),
      work(twoM, L, kNodeSlots) {
    artmap_trace::Scope trace(4, [&](std::ostream& out) {
        out << "artmap::artmap(M = " << M << ", L = " << L << ")\n";
    });
}

artmap::Working::Working(int twoM, int L, int nodes)
    : A(static_cast<size_t>(twoM)),
      x(static_cast<size_t>(twoM)),
      sigma_i(static_cast<size_t>(twoM)),
      sigma_k(static_cast<size_t>(L)),
      y(static_cast<size_t>(nodes)),
      Y(static_cast<size_t>(nodes)),
      T(static_cast<size_t>(nodes)),
      S(static_cast<size_t>(nodes)),
      H(static_cast<size_t>(nodes)),
      eligible(static_cast<size_t>(nodes)),
      tieList(static_cast<size_t>(nodes)),
      poweredCost(static_cast<size_t>(nodes)),
      pointBox(static_cast<size_t>(nodes)),
      classRuns(artmap_dynamics::classSumsScratch(nodes, L)),
      creditedNodes(static_cast<size_t>(nodes)) {
    ranking.reserve(static_cast<size_t>(nodes));
    rankingTaken.reserve(static_cast<size_t>(nodes));
}

artmap::artmap(const artmap& other) = default;
artmap& artmap::operator=(const artmap& other) = default;

artmap::~artmap() { artmap_trace::Scope trace(4, "artmap::~artmap()\n"); }

void artmap::setNetworkType(RunModeType type) { networkType = type; }
artmap::RunModeType artmap::getNetworkType() const { return networkType; }

// The arrays keep their construction sizes, so M and L can only be "set" to what they are.
void artmap::setM(int newM) {
    if (newM != twoM / 2)
        throw MsgException("artmap::setM() - cannot change M from its construction value " +
                           std::to_string(twoM / 2) + " (" + std::to_string(newM) + ")");
    M = newM;
}
int artmap::getM() const { return M; }

void artmap::setL(int newL) {
    const int constructed = static_cast<int>(work.sigma_k.size());
    if (newL != constructed)
        throw MsgException("artmap::setL() - cannot change L from its construction value " +
                           std::to_string(constructed) + " (" + std::to_string(newL) + ")");
    L = newL;
}
int artmap::getL() const { return L; }

void artmap::setRhoBar(float value) { rhoBar = value; }
float artmap::getRhoBar() const { return rhoBar; }
void artmap::setRhoBarTest(float value) { rhoBarTest = value; }
float artmap::getRhoBarTest() const { return rhoBarTest; }
void artmap::setAlpha(float value) { alpha = value; }
float artmap::getAlpha() const { return alpha; }
void artmap::setBeta(float value) { beta = value; }
float artmap::getBeta() const { return beta; }
void artmap::setEps(float value) { eps = value; }
float artmap::getEps() const { return eps; }
void artmap::setP(float value) { p = value; }
float artmap::getP() const { return p; }

int artmap::getC() const { return C; }

int artmap::getNodeClass(int index) const {
    if (index < 0 || index >= C || dMapLoaded) return -1;
    return nodeClass[index];
}

int artmap::getLtmRequired() const { return saturatedProduct({8, C, M}); }

// A row handed out may be written through the reference at any time, so it counts as used.
float& artmap::tauIj(int i, int j) {
    tauIjStorage.markUsed(static_cast<size_t>(j));
    return tauIjStorage[i + static_cast<size_t>(j) * twoM];
}
float& artmap::tauJi(int i, int j) {
    tauJiStorage.markUsed(static_cast<size_t>(j));
    return tauJiStorage[i + static_cast<size_t>(j) * twoM];
}

// Commits the next free slot to the current input A and target class K: its
// thresholds 1 - A make the node's weights equal to the input.
void artmap::newNode() {
    Working& w = work;
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::write([&](std::ostream& out) {
            out << "Committing new node: " << C + 1 << " mapping to category " << w.K << "\n";
        });
    }
    if (C + 1 >= N) growF2(2.0f);

    w.J = C;
    ++C;
    if (dMapLoaded) {
        float* mapRow = &dMapWeights[static_cast<size_t>(w.J) * L];
        std::fill(mapRow, mapRow + L, 0.0f);
        mapRow[w.K] = 1.0f;
    } else {
        nodeClass[w.J] = w.K;
    }
    std::fill(w.sigma_k.begin(), w.sigma_k.end(), 0.0f);
    w.sigma_k[w.K] = 1.0f;
    std::fill(w.Y.begin(), w.Y.begin() + C, 0.0f);
    std::fill(w.y.begin(), w.y.begin() + C, 0.0f);
    w.Y[w.J] = 1.0f;
    w.y[w.J] = 1.0f;
    const size_t row = static_cast<size_t>(w.J) * twoM;
    tauIjStorage.markUsed(static_cast<size_t>(w.J));
    tauJiStorage.markUsed(static_cast<size_t>(w.J));
    for (int i = 0; i < twoM; ++i) {
        const float threshold = 1.0f - w.A[i];
        tauJiStorage[row + i] = threshold;
        tauIjStorage[row + i] = threshold;
    }
    c[w.J] = 1.0f;
}

// Out of node slots: a library must not end its host, so this throws and leaves
// every node as it was.
void artmap::growF2(float) {
    artmap_trace::Scope trace(4, "growF2()\n");
    throw MsgException("Ran out of F2 nodes - increase default_initNumNodes");
}
