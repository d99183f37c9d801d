// Winner-take-all choice among the eligible nodes, and the winner's F1 signal.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"
#include "dynamics/tie_generator.h"
#include "dynamics/passes/winner_scan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace artmap_dynamics {

namespace {
thread_local TieGenerator threadOwnGenerator;
thread_local TieGenerator* threadActiveGenerator = nullptr;
}  // namespace

TieGenerator& activeTieGenerator() {
    return threadActiveGenerator ? *threadActiveGenerator : threadOwnGenerator;
}

FreshTies::FreshTies(TieGenerator start) : generator_(start), previous_(threadActiveGenerator) {
    threadActiveGenerator = &generator_;
}

FreshTies::~FreshTies() { threadActiveGenerator = previous_; }

}  // namespace artmap_dynamics

void artmap::CAM_WTA(Working& w) const {
    artmap_trace::Scope trace(4, "CAM_WTA() - ");
    artmap_trace::setTieBroken(false);
    const int tied = artmap_dynamics::winnerScan({w.T.data(), w.eligible.data(), state().C}, tolerance,
                                                 {w.y.data(), w.Y.data(), w.tieList.data()});
    chooseAmongTied(w, tied);
}

// The scan of CAM_WTA yields the first node attaining the largest signal followed by the
// later eligible nodes within the tolerance of it, in index order. A heap of the eligible
// nodes, built once per sample, gives the same list: its top is that first node, and the
// nodes within the tolerance come next. Nodes taken off and not chosen go back.
void artmap::CAM_WTA_ranked(Working& w, bool buildRanking) const {
    artmap_trace::Scope trace(4, "CAM_WTA() - ");
    artmap_trace::setTieBroken(false);
    // Heap order: the largest signal on top, the lowest index first among equals.
    using artmap_dynamics::RankedNode;
    const auto ranksBelow = [](const RankedNode& a, const RankedNode& b) {
        return a.signal < b.signal || (a.signal == b.signal && a.node > b.node);
    };
    std::vector<RankedNode>& heap = w.ranking;
    if (buildRanking) {
        heap.clear();
        for (int j = 0, C = state().C; j < C; ++j)
            if (w.eligible[j]) heap.push_back({w.T[j], j});
        std::make_heap(heap.begin(), heap.end(), ranksBelow);
    }
    // Only the previous winner is active since the last choice.
    w.y[w.J] = 0.0f;
    w.Y[w.J] = 0.0f;
    if (heap.empty()) throw std::out_of_range("artmap::CAM_WTA() - no eligible node to choose");

    std::vector<RankedNode>& taken = w.rankingTaken;
    taken.clear();
    const auto takeTop = [&] {
        std::pop_heap(heap.begin(), heap.end(), ranksBelow);
        taken.push_back(heap.back());
        heap.pop_back();
    };
    takeTop();
    const int first = taken[0].node;
    const float best = taken[0].signal;
    while (!heap.empty() && std::fabs(static_cast<double>(heap.front().signal) - best) < tolerance) takeTop();

    int tied = 1;
    w.tieList[0] = first;
    for (size_t t = 1; t < taken.size(); ++t)
        if (taken[t].node > first) w.tieList[tied++] = taken[t].node;
    std::sort(w.tieList.begin() + 1, w.tieList.begin() + tied);
    chooseAmongTied(w, tied);
    for (const RankedNode& node : taken) {
        if (node.node == w.J) continue;
        heap.push_back(node);
        std::push_heap(heap.begin(), heap.end(), ranksBelow);
    }
}

// Draws among tieList[0, tied) when there are several, and makes the winner J the only
// active node.
void artmap::chooseAmongTied(Working& w, int tied) const {
    if (tied == 0) throw std::out_of_range("artmap::CAM_WTA() - no eligible node to choose");
    const int pick =
        tied >= 2 ? static_cast<int>(artmap_dynamics::activeTieGenerator().draw() % static_cast<unsigned>(tied)) : 0;
    w.J = w.tieList[pick];

    if (artmap_trace::on(4)) {
        if (tied >= 2) {
            artmap_trace::setTieBroken(true);
            artmap_trace::write([&](std::ostream& out) { out << tied << " nodes tied: "; });
            for (int t = 0; t < tied; ++t)
                artmap_trace::write([&](std::ostream& out) {
                    out << w.tieList[t] << " (" << w.T[w.tieList[t]] << "), ";
                });
            artmap_trace::write([&](std::ostream& out) { out << " -> chose " << w.J << " at random"; });
            artmap_trace::traceWrite("\n");
        }
        artmap_trace::write([&](std::ostream& out) { out << "Node " << w.J << " wins\n"; });
    }
    w.y[w.J] = 1.0f;
    w.Y[w.J] = 1.0f;
    w.eligible[w.J] = 0;
}

void artmap::F1signal_WTA(Working& w) const {
    artmap_trace::Scope trace(4, "F1signal_WTA()\n");
    const float* row = topDownRow(w.J);
    for (int i = 0, twoM = state().twoM; i < twoM; ++i) w.sigma_i[i] = 1.0f - row[i];
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_sigma_i(w);
    }
}
