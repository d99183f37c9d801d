// The working state of one train or test call: everything the dynamics write for a sample.
#ifndef ARTMAP_DYNAMICS_WORKING_H
#define ARTMAP_DYNAMICS_WORKING_H

#include <vector>

namespace artmap_dynamics {

// An eligible node in the ranking of the winner-take-all search.
struct RankedNode {
    float signal;
    int node;
};

// The network holds its own, grown with the committed nodes; a parallel batch gives each
// thread another, sized for the committed nodes, so the network itself is only read.
// The per-node vectors hold nodes() entries, at least the committed nodes; no step reads
// an entry at or past the committed nodes.
struct Working {
    Working(int twoM, int L, int nodes);
    // Room for `nodes` nodes in every per-node vector, keeping the entries already there.
    void resizeNodes(int nodes);
    int nodes() const { return static_cast<int>(y.size()); }

    int J = 0;          // chosen node
    int K = 0;          // target class of the sample being trained
    float rho = 0.0f;   // current vigilance
    float sum_x = 0.0f; // size of the F1 match
    // Vectors of length twoM: feature i then its complement at i + M.
    std::vector<float> A;        // complement-coded input
    std::vector<float> x;        // F1 activity (never written; shown by the full dump)
    std::vector<float> sigma_i;  // F1 signal
    std::vector<float> sigma_k;  // class outputs, length L
    // Per-node vectors.
    std::vector<float> y;        // F2 activation
    std::vector<float> Y;        // F2 activation reaching the outputs and F1
    std::vector<float> T;        // choice signal
    std::vector<float> S;        // match term of T
    std::vector<float> H;        // sum of the node's bottom-up thresholds
    std::vector<unsigned char> eligible;
    std::vector<int> tieList;              // tied best nodes of CAM_WTA, ascending
    std::vector<RankedNode> ranking;       // heap of the nodes still eligible in a search (capacity: nodes)
    std::vector<RankedNode> rankingTaken;  // taken off the heap for one choice (capacity: nodes)
    std::vector<double> poweredCost;   // cost^p of each eligible node in CAM_distrib (scaled: its ratio form)
    std::vector<unsigned char> pointBox;
    std::vector<float> classRuns;      // each class's activations apart, for the class outputs
    std::vector<int> creditedNodes;    // the nodes of the target class, in distributed learning
};

}  // namespace artmap_dynamics

#endif  // ARTMAP_DYNAMICS_WORKING_H
