// Human-readable dumps of the network's state, written through the trace writer.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"

#include <vector>

using artmap_trace::Fixed2;
using artmap_trace::traceWrite;
using artmap_trace::write;

namespace {

// "label" then the plain half, ") ( ", the complement half, ")\n"; one write per element.
template <class Element>
void writeHalves(const std::string& label, int M, Element element) {
    traceWrite(label);
    // The element callback gets indices 0 to 2M - 1 across the two loops, so whatever it reads
    // needs 2M entries. With M = 2 the line is the label, elements 0 and 1, ") ( ", then elements
    // 2 and 3.
    for (int i = 0; i < M; ++i) write([&](std::ostream& out) { element(out, i); out << " "; });
    traceWrite(") ( ");
    for (int i = M; i < 2 * M; ++i) write([&](std::ostream& out) { element(out, i); out << " "; });
    traceWrite(")\n");
}

void writeFixed2Vector(const char* label, const std::vector<float>& vector, int M) {
    writeHalves(label, M, [&](std::ostream& out, int i) { out << Fixed2{vector[i]}; });
}

}  // namespace

void artmap::toStr_dimensions() const {
    const auto& s = state();
    write([&](std::ostream& out) { out << "M: " << s.M << ", L: " << s.L << ", C: " << s.C << "N: " << s.N << "\n"; });
}

// The working state comes from the caller, so a state other than the network's own can be dumped;
// only M is taken from the network.
void artmap::toStr_A(const Working& w) const { writeFixed2Vector("A: (", w.A, state().M); }
void artmap::toStr_x(const Working& w) const { writeFixed2Vector("x: (", w.x, state().M); }
void artmap::toStr_sigma_i(const Working& w) const { writeFixed2Vector("sigma_i: (", w.sigma_i, state().M); }

// One value per class and no complement half, hence no writeHalves.
void artmap::toStr_sigma_k(const Working& w) const {
    traceWrite("sigma_k: ");
    for (int k = 0, L = state().L; k < L; ++k) write([&](std::ostream& out) { out << w.sigma_k[k] << " "; });
    traceWrite("\n");
}

void artmap::toStr_nodeJTSH(const Working& w, int j) const {
    write([&](std::ostream& out) {
        // Two decimals hide close calls: signals of 0.501 and 0.504 both print as 0.50.
        out << "(S: " << Fixed2{w.S[j]} << ", H: " << Fixed2{w.H[j]} << ") -> T: " << Fixed2{w.T[j]} << "\n";
    });
}

// Mixes two sources: y and Y come from the given working state, the instance count and class from
// the network. Node j must be committed, since the per-node vectors are valid only for those.
void artmap::toStr_nodeJdetails(const Working& w, int j) const {
    write([&](std::ostream& out) {
        out << "y: " << w.y[j] << " (c: " << state().c[j] << ") -> Y: " << w.Y[j] << " (-> class "
            << state().nodeClass[j] << ")\n";
    });
}

void artmap::toStr_nodeJtauIj(int j) const {
    // Thresholds print in the stream's default format, not Fixed2, so small differences between
    // them stay visible.
    writeHalves("tauIj[" + std::to_string(j) + "]: ( ", state().M,
                [&](std::ostream& out, int i) { out << bottomUpRow(j)[i]; });
}

void artmap::toStr_nodeJtauJi(int j) const {
    writeHalves("tauJi[" + std::to_string(j) + "]: ( ", state().M,
                [&](std::ostream& out, int i) { out << topDownRow(j)[i]; });
}

void artmap::toStr() const {
    // Dumps the network's own working state, that is, what its last call left there.
    const Working& work = state().work;
    traceWrite("*******************************************************\n");
    toStr_dimensions();
    write([&](std::ostream& out) { out << "J: " << work.J << ", K: " << work.K << "\n\n"; });
    toStr_A(work);
    traceWrite("\n--------------------------------------------\n");
    // Stops at C rather than N, as slots beyond the committed nodes have no valid count or class;
    // a network without nodes prints no node section.
    for (int j = 0; j < state().C; ++j) {
        write([&](std::ostream& out) { out << "Node " << j << "\n"; });
        toStr_nodeJdetails(work, j);
        toStr_nodeJtauIj(j);
        toStr_nodeJtauJi(j);
        traceWrite("--------------------------------------------\n");
    }
    toStr_x(work);
    toStr_sigma_i(work);
    toStr_sigma_k(work);
    traceWrite("=======================================================\n");
}
