// Complement coding of the input and the choice signal of every committed node.
#include <artmap.h>

#include "diag/trace.h"

#include <algorithm>

void artmap::complementCode(const float* a) {
    artmap_trace::Scope trace(5, "complementCode(): ");
    for (int i = 0; i < M; ++i) {
        A[i] = a[i];
        A[i + M] = 1.0f - a[i];
    }
    if (artmap_trace::on(5)) {
        artmap_trace::traceWriteIndent();
        toStr_A();
    }
}

namespace {

// One node's match and threshold sums over its row. Each partial sum is rounded
// to float as it is stored, so the order of the features is part of the result.
inline void nodeSums(const float* input, const float* thresholds, int width, float& match, float& size) {
    float s = 0.0f;
    float h = 0.0f;
    for (int i = 0; i < width; ++i) {
        const double threshold = thresholds[i];
        s = static_cast<float>(s + std::min<double>(input[i], 1.0 - threshold));
        h = static_cast<float>(h + threshold);
    }
    match = s;
    size = h;
}

}  // namespace

// The one pass over every committed node's thresholds that a sample makes; the
// search reuses T and the eligibility flags it leaves.
int artmap::F0_to_F2_signal() {
    artmap_trace::Scope trace(4, [this](std::ostream& out) {
        out << "F0_to_F2_signal() - evaluating " << C << " nodes\n";
    });
    // Local views of the storage: the byte stores into the flags could otherwise
    // alias every field and force reloads at each node.
    const double choiceWeight = 1.0 - static_cast<double>(alpha);
    const float threshold = eligibilityThreshold;
    const int width = twoM;
    const float* input = A.data();
    const float* row = tauIjStorage.data();
    float* match = S.data();
    float* size = H.data();
    float* signal = T.data();
    unsigned char* flags = eligible.data();
    int eligibleCount = 0;
    for (int j = 0, nodes = C; j < nodes; ++j, row += width) {
        nodeSums(input, row, width, match[j], size[j]);
        signal[j] = static_cast<float>(choiceWeight * size[j] + match[j]);
        flags[j] = signal[j] >= threshold;
        eligibleCount += flags[j];
    }
    if (artmap_trace::on(5)) {
        if (eligibleCount == 0) artmap_trace::line(5, true, "No nodes are similar enough!");
        for (int j = 0; j < C; ++j) {
            if (!eligible[j]) continue;
            if (artmap_trace::on(6)) {
                artmap_trace::traceWriteIndent();
                artmap_trace::write([=](std::ostream& out) { out << "Si" << j << ": "; });
                for (int i = 0; i < twoM; ++i)
                    artmap_trace::write([=](std::ostream& out) {
                        out << artmap_trace::Fixed2{std::min<double>(A[i], 1.0 - tauIj(i, j))} << " ";
                    });
                artmap_trace::traceWrite("\n");
                artmap_trace::traceWriteIndent();
                artmap_trace::write([=](std::ostream& out) { out << "Hi" << j << ": "; });
                for (int i = 0; i < twoM; ++i)
                    artmap_trace::write([=](std::ostream& out) { out << artmap_trace::Fixed2{tauIj(i, j)} << " "; });
                artmap_trace::traceWrite("\n");
            }
            artmap_trace::traceWriteIndent();
            artmap_trace::write([=](std::ostream& out) { out << "Node " << j << " - "; });
            toStr_nodeJTSH(j);
        }
    }
    return eligibleCount;
}
