// A plain scalar ARTMAP network, written as the model reads, one loop per rule, for
// comparing the library against bit for bit. Every stored value is a float; every
// intermediate is a double rounded once when it is stored; a sum kept in a stored
// field is rounded after each addition, in the order the loops below run.
// Node j's row of a threshold matrix starts at j * twoM; feature i of it is at
// i + j * twoM.
#ifndef ARTMAP_REFERENCE_H
#define ARTMAP_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace reference {

// Ties between best nodes, the point-box test, the vigilance test and ties between
// class outputs all use the float nearest to 1e-7.
constexpr float kTolerance = 1e-7f;
constexpr int kSlots = 20000;

// The tie-breaking generator: one state per thread, 1 when the thread first draws.
struct TieDraws {
    static std::uint32_t& state() {
        thread_local std::uint32_t value = 1;
        return value;
    }
    // Draws taken on this thread so far, so a test can tell that ties happened.
    static long& taken() {
        thread_local long count = 0;
        return count;
    }
    static int next() {
        state() = state() * 214013u + 2531011u;
        ++taken();
        return static_cast<int>((state() >> 16) & 0x7FFFu);
    }
    // For its lifetime this thread draws from a generator started afresh, as a batch
    // call does; the thread's own state comes back afterwards.
    class FreshScope {
    public:
        FreshScope() : saved(state()) { state() = 1; }
        ~FreshScope() { state() = saved; }
        FreshScope(const FreshScope&) = delete;
        FreshScope& operator=(const FreshScope&) = delete;

    private:
        std::uint32_t saved;
    };
};

// The committed nodes as a weight file holds them: count rows of each threshold
// matrix (twoM floats per node), the node classes and the instance counts.
struct NodeSet {
    int count = 0;
    std::vector<float> bottomUp, topDown;
    std::vector<int> classes;
    std::vector<float> counts;
};

inline double positivePart(double d) { return d > 0 ? d : 0.0; }

// A threshold update that overflows (features far outside [0, 1], or a rate above 1)
// keeps the previous threshold: no infinity is ever stored.
inline float finiteOr(float updated, float previous) { return std::isfinite(updated) ? updated : previous; }

// The distributed F1 signal of `nodes` rows of top-down thresholds (row j at j * twoM):
// sigma_i = the sum over nodes, in node order, of the positive part of Y_j - tau_ij, the
// sum rounded to float after every addition.
inline void positiveTopDown(const float* Y, const float* rows, int twoM, int nodes, float* sigma) {
    for (int i = 0; i < twoM; ++i) {
        sigma[i] = 0;
        for (int j = 0; j < nodes; ++j)
            sigma[i] = float(double(sigma[i]) + positivePart(double(Y[j]) - double(rows[std::ptrdiff_t(j) * twoM + i])));
    }
}

// The class outputs of distributed prediction: sums[k] = the sum over the nodes of class k,
// in node order, of Y_j, rounded to float after every addition.
inline void classSums(const float* Y, const int* nodeClass, int nodes, int classes, float* sums) {
    for (int k = 0; k < classes; ++k) sums[k] = 0;
    for (int j = 0; j < nodes; ++j) sums[nodeClass[j]] = float(double(sums[nodeClass[j]]) + double(Y[j]));
}

// The eligible nodes whose cost, largest - T in double, is below the tolerance as a float:
// point boxes, each holding the input. Returns how many there are.
inline int pointBoxes(const float* T, const unsigned char* eligible, int nodes, double largest, float tolerance,
                      unsigned char* box) {
    int count = 0;
    for (int j = 0; j < nodes; ++j) {
        box[j] = eligible[j] && float(largest - double(T[j])) < tolerance;
        count += box[j];
    }
    return count;
}

// The sum over the eligible nodes, in node order, of cost^-p, rounded to float after every addition.
inline float inverseCostTotal(const float* T, const unsigned char* eligible, int nodes, double largest, double p) {
    float sum = 0;
    for (int j = 0; j < nodes; ++j)
        if (eligible[j]) sum = float(double(sum) + 1.0 / std::pow(largest - double(T[j]), p));
    return sum;
}

// Each eligible node's share 1 / (cost^p total), 0 for the others.
inline void costShares(const float* T, const unsigned char* eligible, int nodes, double largest, double p, float total,
                       float* y) {
    for (int j = 0; j < nodes; ++j)
        y[j] = eligible[j] ? float(1.0 / (std::pow(largest - double(T[j]), p) * double(total))) : 0.0f;
}

// The double sum, in node order, of every w_j y_j, where w_j is counts[j], or 1 without counts.
inline double weightedSum(const float* y, const float* counts, int nodes) {
    double total = 0;
    for (int j = 0; j < nodes; ++j) total += (counts ? double(counts[j]) : 1.0) * double(y[j]);
    return total;
}

// Y_j = w_j y_j times one over weightedSum.
inline void normaliseActivation(const float* y, const float* counts, int nodes, float* Y) {
    const double total = weightedSum(y, counts, nodes);
    for (int j = 0; j < nodes; ++j) Y[j] = float(((counts ? double(counts[j]) : 1.0) * double(y[j])) * (1.0 / total));
}

// Distributed learning of `nodes` rows of thresholds (row j at j * twoM), node by node,
// feature by feature: the bottom-up threshold t rises by beta times the positive part
// of (y_j - t) - A_i; where sigma_i is not 0 the top-down threshold rises by
// ((g / sigma_i) beta) times the positive part of Y_j - tau, g the positive part of
// sigma_i - A_i. Each update is rounded to float once and kept only when finite.
inline void distributedLearning(const float* A, const float* sigma, const float* y, const float* Y, double beta,
                                float* bottomUp, float* topDown, int twoM, int nodes) {
    for (int j = 0; j < nodes; ++j) {
        for (int i = 0; i < twoM; ++i) {
            float& up = bottomUp[std::ptrdiff_t(j) * twoM + i];
            const double t = up;
            up = finiteOr(float(t + beta * positivePart((double(y[j]) - t) - double(A[i]))), up);
            if (sigma[i] == 0) continue;
            float& down = topDown[std::ptrdiff_t(j) * twoM + i];
            const double s = sigma[i];
            const double g = positivePart(s - double(A[i]));
            down = finiteOr(float(double(down) + ((g / s) * beta) * positivePart(double(Y[j]) - double(down))), down);
        }
    }
}

// The 2M-float complement code of M features: the features, then one minus each.
inline void complementCode(const float* a, int M, float* A) {
    for (int i = 0; i < M; ++i) {
        A[i] = a[i];
        A[i + M] = float(1.0 - double(a[i]));
    }
}

// Where the signal pass writes, one entry per node.
struct SignalRecord {
    float* S;
    float* H;
    float* T;
    unsigned char* eligible;
};

// The choice signals of `nodes` rows of bottom-up thresholds (row j at j * twoM) for
// the complement code A: S is the overlap sum of min(A_i, 1 - tau_ij), H the sum of
// the thresholds, each rounded to float after every addition in feature order (1 - tau
// in double); T = choiceWeight H + S (the network's choice weight is 1 - alpha); a node
// is eligible when T >= threshold. Returns the number of eligible nodes. Entries past
// `nodes` are not written.
inline int signalPass(const float* A, const float* rows, int twoM, int nodes, double choiceWeight, float threshold,
                      SignalRecord out) {
    int count = 0;
    for (int j = 0; j < nodes; ++j) {
        const float* row = rows + std::ptrdiff_t(j) * twoM;
        float S = 0, H = 0;
        for (int i = 0; i < twoM; ++i) {
            S = float(double(S) + std::min(double(A[i]), 1.0 - double(row[i])));
            H = float(double(H) + double(row[i]));
        }
        const float T = float(choiceWeight * double(H) + double(S));
        out.S[j] = S;
        out.H[j] = H;
        out.T[j] = T;
        out.eligible[j] = T >= threshold;
        count += out.eligible[j];
    }
    return count;
}


// The best eligible nodes of `nodes` choice signals, in index order: a signal above the
// best so far (which starts at -1) starts the list again, one within the tolerance of the
// best (in double) joins it. Every node's y and Y become 0.
inline std::vector<int> winnerScan(const float* T, const unsigned char* eligible, int nodes, float* y, float* Y) {
    std::vector<int> tieList;
    float best = -1.0f;
    for (int j = 0; j < nodes; ++j) {
        if (eligible[j]) {
            if (T[j] > best) {
                tieList.assign(1, j);
                best = T[j];
            } else if (std::fabs(double(T[j]) - double(best)) < double(kTolerance)) {
                tieList.push_back(j);
            }
        }
        y[j] = 0;
        Y[j] = 0;
    }
    return tieList;
}

class Network {
public:
    enum Model : int { FUZZY = 0, DEFAULT = 1, IC = 2, DISTRIB = 3 };

    Network(int features, int classes)
        : M(features), L(classes), twoM(2 * features), A(twoM), sigma_i(twoM), sigma_k(L),
          eligibilityThreshold(static_cast<float>(features)) {}

    // Parameters, read at their next use as the host left them.
    Model networkType = DEFAULT;
    float rhoBar = 0, rhoBarTest = 0, alpha = 0.01f, beta = 1, eps = -0.001f, p = 1;

    void train(const float* a, int target) {
        K = target;
        bool distributedStep = networkType == DISTRIB;
        complementCode(a);
        if (C == 0) return newNode();
        rho = rhoBar;
        int candidates = F0_to_F2_signal();
        for (;;) {
            if (candidates <= 0) return newNode();
            if (distributedStep) {
                CAM_distrib();
                F1signal_distrib();
            } else {
                CAM_WTA();
                F1signal_WTA();
                --candidates;
            }
            if (!passesVigilance()) {
                distributedStep = false;
                continue;
            }
            const int predicted = distributedStep ? prediction_distrib() : prediction_WTA();
            if (predicted == K) break;
            matchTracking();
            distributedStep = false;
        }
        if (networkType == DISTRIB) {
            creditAssignment();
            resonance_distrib();
        } else {
            resonance_WTA();
        }
    }

    void test(const float* a) {
        const bool distributed = networkType != FUZZY;
        rho = rhoBarTest;
        complementCode(a);
        bool answered = false;
        if (F0_to_F2_signal() > 0) {
            if (distributed) {
                CAM_distrib();
                F1signal_distrib();
            } else {
                CAM_WTA();
                F1signal_WTA();
            }
            if (passesVigilance()) {
                if (distributed) prediction_distrib(); else prediction_WTA();
                answered = true;
            }
        }
        if (!answered) std::fill(sigma_k.begin(), sigma_k.end(), 1.0f);
    }

    int getC() const { return C; }
    int getM() const { return M; }
    int getL() const { return L; }
    int getNodeClass(int j) const { return j < 0 || j >= C || dMapLoaded ? -1 : nodeClass[j]; }
    float getOutput(int k) const { return sigma_k[k]; }
    float activation(int j) const { return Y[j]; }  // Y of committed node j
    bool mapLoaded() const { return dMapLoaded; }
    float& tauIj(int i, int j) { return tauIjRows[i + j * twoM]; }
    float& tauJi(int i, int j) { return tauJiRows[i + j * twoM]; }
    float tauIj(int i, int j) const { return tauIjRows[i + j * twoM]; }
    float tauJi(int i, int j) const { return tauJiRows[i + j * twoM]; }

    int getMaxOutputIndex() const {
        float m = -3.4028235e38f;
        int r = -1, n = 0;
        bool allZero = true;
        for (int k = 0; k < L; ++k) {
            const float v = sigma_k[k];
            if (v != 0) allZero = false;
            if (v > m) {
                m = v;
                r = k;
                n = 1;
            } else if (std::fabs(double(v) - double(m)) < double(kTolerance)) {
                ++n;
            }
        }
        if (L == 0) return -3;
        if (allZero) return -2;
        if (n > 1) return -1;
        return r;
    }

    // Replaces the committed nodes wholesale, as a weight file does.
    void loadNodes(const NodeSet& nodes) {
        ensureSlots(nodes.count);
        C = nodes.count;
        std::copy(nodes.bottomUp.begin(), nodes.bottomUp.end(), tauIjRows.begin());
        std::copy(nodes.topDown.begin(), nodes.topDown.end(), tauJiRows.begin());
        std::copy(nodes.classes.begin(), nodes.classes.end(), nodeClass.begin());
        std::copy(nodes.counts.begin(), nodes.counts.end(), c.begin());
    }
    NodeSet nodes() const {
        const std::ptrdiff_t values = std::ptrdiff_t(C) * twoM;
        return NodeSet{C, {tauIjRows.begin(), tauIjRows.begin() + values},
                       {tauJiRows.begin(), tauJiRows.begin() + values},
                       {nodeClass.begin(), nodeClass.begin() + C}, {c.begin(), c.begin() + C}};
    }
    // Map weights: weight of committed node j for class k at k + j * L.
    void loadMapWeights(const std::vector<float>& weights) {
        dMapWeights.assign(std::size_t(slots) * L, 0.0f);
        std::copy(weights.begin(), weights.begin() + std::size_t(C) * L, dMapWeights.begin());
        dMapLoaded = true;
    }

private:
    void ensureSlots(int n) {
        if (n <= slots) return;
        slots = n;
        for (std::vector<float>* v : {&y, &Y, &T, &S, &H, &c}) v->resize(n);
        eligible.resize(n);
        nodeClass.resize(n);
        tauIjRows.resize(std::size_t(n) * twoM);
        tauJiRows.resize(std::size_t(n) * twoM);
        if (dMapLoaded) dMapWeights.resize(std::size_t(n) * L);
    }

    void complementCode(const float* a) { reference::complementCode(a, M, A.data()); }

    int F0_to_F2_signal() {
        return signalPass(A.data(), tauIjRows.data(), twoM, C, 1.0 - double(alpha), eligibilityThreshold,
                          SignalRecord{S.data(), H.data(), T.data(), eligible.data()});
    }

    void CAM_WTA() {
        const std::vector<int> tieList = winnerScan(T.data(), eligible.data(), C, y.data(), Y.data());
        const int n = static_cast<int>(tieList.size());
        const int pick = n >= 2 ? TieDraws::next() % n : 0;
        J = tieList.at(pick);
        y[J] = 1;
        Y[J] = 1;
        eligible[J] = 0;
    }

    void F1signal_WTA() {
        for (int i = 0; i < twoM; ++i) sigma_i[i] = float(1.0 - double(tauJi(i, J)));
    }

    // (2 - alpha) * M - x, unrounded.
    double cost(float x) const { return (2.0 - double(alpha)) * double(M) - double(x); }

    // Where the float sum of cost^-p over- or underflows (large powers), the same
    // shares from the costs in units of the one with the largest power (the smallest
    // cost for p > 0, the largest for p < 0): each powered ratio (unit / cost)^p lies in
    // (0, 1], their sum is taken in double and each share is its ratio over that sum.
    void scaledShares() {
        double unit = 0;
        bool first = true;
        for (int j = 0; j < C; ++j) {
            if (!eligible[j]) continue;
            const double x = cost(T[j]);
            if (first || (p > 0 ? x < unit : x > unit)) unit = x;
            first = false;
        }
        std::vector<double> ratio(C, 0.0);
        double total = 0;
        for (int j = 0; j < C; ++j) {
            if (!eligible[j]) continue;
            ratio[j] = std::pow(unit / cost(T[j]), double(p));
            total += ratio[j];
        }
        for (int j = 0; j < C; ++j) y[j] = eligible[j] ? float(ratio[j] / total) : 0.0f;
    }

    void CAM_distrib() {
        std::vector<unsigned char> pointBox(C, 0);
        const double largest = cost(0.0f);
        const int P = pointBoxes(T.data(), eligible.data(), C, largest, kTolerance, pointBox.data());
        if (P >= 1) {
            for (int j = 0; j < C; ++j) y[j] = pointBox[j] ? float(1.0 / P) : 0.0f;
        } else {
            const float sum = inverseCostTotal(T.data(), eligible.data(), C, largest, double(p));
            if (sum > 0 && std::isfinite(sum))
                costShares(T.data(), eligible.data(), C, largest, double(p), sum, y.data());
            else
                scaledShares();
        }
        if (networkType == DEFAULT) {
            normaliseActivation(y.data(), nullptr, C, Y.data());
        } else if (networkType == IC || networkType == DISTRIB) {
            normaliseActivation(y.data(), c.data(), C, Y.data());
        } else {
            throw std::invalid_argument("model without a distributed activation");
        }
    }

    void sumPositiveTopDown() { positiveTopDown(Y.data(), tauJiRows.data(), twoM, C, sigma_i.data()); }
    void F1signal_distrib() { sumPositiveTopDown(); }

    bool passesVigilance() {
        sum_x = 0;
        for (int i = 0; i < twoM; ++i) sum_x = float(double(sum_x) + std::min(double(A[i]), double(sigma_i[i])));
        return double(sum_x) / double(M) >= double(rho) - double(kTolerance);
    }

    void matchTracking() { rho = float(double(sum_x) / double(M) + double(eps)); }

    int chooseClass() const {
        float best = -1.0f;
        int chosen = -1;
        for (int k = 0; k < L; ++k) {
            if (sigma_k[k] > best) {
                best = sigma_k[k];
                chosen = k;
            }
        }
        return chosen;
    }

    int prediction_WTA() {
        std::fill(sigma_k.begin(), sigma_k.end(), 0.0f);
        if (!dMapLoaded) {
            sigma_k[nodeClass[J]] = 1;
            return nodeClass[J];
        }
        // Row J is copied unchanged, a weight of -0 included.
        std::copy(dMapWeights.begin() + std::ptrdiff_t(J) * L, dMapWeights.begin() + std::ptrdiff_t(J + 1) * L,
                  sigma_k.begin());
        return chooseClass();
    }

    int prediction_distrib() {
        if (!dMapLoaded) {
            classSums(Y.data(), nodeClass.data(), C, L, sigma_k.data());
        } else {
            std::fill(sigma_k.begin(), sigma_k.end(), 0.0f);
            for (int j = 0; j < C; ++j)
                for (int k = 0; k < L; ++k)
                    sigma_k[k] = float(double(sigma_k[k]) + double(dMapWeights[k + j * L]) * double(Y[j]));
        }
        return chooseClass();
    }

    void resonance_WTA() {
        for (int i = 0; i < twoM; ++i) {
            const double t = tauIj(i, J);
            double d = (1.0 - t) - double(A[i]);
            if (!(d > 0)) d = 0;
            const float u = finiteOr(float(t + double(beta) * d), float(t));
            tauIj(i, J) = u;
            tauJi(i, J) = u;
        }
        c[J] = float(double(c[J]) + double(y[J]));
    }

    // A credit total that is not a positive finite number gives no node any credit,
    // so no NaN or infinity reaches the thresholds or counts.
    void withdrawCredit() {
        std::fill(y.begin(), y.begin() + C, 0.0f);
        std::fill(Y.begin(), Y.begin() + C, 0.0f);
        std::fill(sigma_i.begin(), sigma_i.end(), 0.0f);
    }
    static bool usableTotal(double total) { return total > 0 && std::isfinite(total); }

    void creditAssignment() {
        if (dMapLoaded) throw std::logic_error("distributed map weights during training");
        double s = 0;
        for (int j = 0; j < C; ++j) {
            if (nodeClass[j] == K) s += double(y[j]); else y[j] = 0;
        }
        if (!usableTotal(s)) return withdrawCredit();
        double total = 0;
        for (int j = 0; j < C; ++j) {
            y[j] = float((1.0 / s) * double(y[j]));
            total += double(c[j]) * double(y[j]);
        }
        if (!usableTotal(total)) return withdrawCredit();
        const float q = float(1.0 / total);
        for (int j = 0; j < C; ++j) Y[j] = float(double(c[j]) * double(y[j]) * double(q));
        sumPositiveTopDown();
    }

    void resonance_distrib() {
        distributedLearning(A.data(), sigma_i.data(), y.data(), Y.data(), double(beta), tauIjRows.data(), tauJiRows.data(),
                            twoM, C);
        for (int j = 0; j < C; ++j) c[j] = float(double(c[j]) + double(y[j]));
    }

    void newNode() {
        if (C + 1 >= kSlots) throw std::length_error("out of node slots");
        J = C;
        ++C;
        ensureSlots(C);
        if (dMapLoaded) {
            std::fill(dMapWeights.begin() + std::size_t(J) * L, dMapWeights.begin() + std::size_t(J + 1) * L, 0.0f);
            dMapWeights[K + J * L] = 1;
        } else {
            nodeClass[J] = K;
        }
        std::fill(sigma_k.begin(), sigma_k.end(), 0.0f);
        sigma_k[K] = 1;
        for (int j = 0; j < C; ++j) y[j] = Y[j] = 0;
        y[J] = Y[J] = 1;
        for (int i = 0; i < twoM; ++i) tauJi(i, J) = tauIj(i, J) = float(1.0 - double(A[i]));
        c[J] = 1;
    }

    int M, L, twoM;
    int C = 0, J = 0, K = 0, slots = 0;
    float rho = 0, sum_x = 0;
    std::vector<float> A, sigma_i, sigma_k;
    std::vector<float> y, Y, T, S, H, c;
    std::vector<unsigned char> eligible;
    std::vector<int> nodeClass;
    std::vector<float> tauIjRows, tauJiRows, dMapWeights;
    bool dMapLoaded = false;
    float eligibilityThreshold;
};

}  // namespace reference

#endif  // ARTMAP_REFERENCE_H
