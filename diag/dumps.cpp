// Human-readable dumps of the network's state, written through the trace writer.
#include <artmap.h>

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
    for (int i = 0; i < M; ++i) write([&](std::ostream& out) { element(out, i); out << " "; });
    traceWrite(") ( ");
    for (int i = M; i < 2 * M; ++i) write([&](std::ostream& out) { element(out, i); out << " "; });
    traceWrite(")\n");
}

void writeFixed2Vector(const char* label, const std::vector<float>& vector, int M) {
    writeHalves(label, M, [&](std::ostream& out, int i) { out << Fixed2{vector[i]}; });
}

}  // namespace

void artmap::toStr_dimensions() {
    write([&](std::ostream& out) { out << "M: " << M << ", L: " << L << ", C: " << C << "N: " << N << "\n"; });
}

void artmap::toStr_A() { writeFixed2Vector("A: (", A, M); }
void artmap::toStr_x() { writeFixed2Vector("x: (", x, M); }
void artmap::toStr_sigma_i() { writeFixed2Vector("sigma_i: (", sigma_i, M); }

void artmap::toStr_sigma_k() {
    traceWrite("sigma_k: ");
    for (int k = 0; k < L; ++k) write([&](std::ostream& out) { out << sigma_k[k] << " "; });
    traceWrite("\n");
}

void artmap::toStr_nodeJTSH(int j) {
    write([&](std::ostream& out) {
        out << "(S: " << Fixed2{S[j]} << ", H: " << Fixed2{H[j]} << ") -> T: " << Fixed2{T[j]} << "\n";
    });
}

void artmap::toStr_nodeJdetails(int j) {
    write([&](std::ostream& out) {
        out << "y: " << y[j] << " (c: " << c[j] << ") -> Y: " << Y[j] << " (-> class " << nodeClass[j] << ")\n";
    });
}

void artmap::toStr_nodeJtauIj(int j) {
    writeHalves("tauIj[" + std::to_string(j) + "]: ( ", M, [&](std::ostream& out, int i) { out << tauIj(i, j); });
}

void artmap::toStr_nodeJtauJi(int j) {
    writeHalves("tauJi[" + std::to_string(j) + "]: ( ", M, [&](std::ostream& out, int i) { out << tauJi(i, j); });
}

void artmap::toStr() {
    traceWrite("*******************************************************\n");
    toStr_dimensions();
    write([&](std::ostream& out) { out << "J: " << J << ", K: " << K << "\n\n"; });
    toStr_A();
    traceWrite("\n--------------------------------------------\n");
    for (int j = 0; j < C; ++j) {
        write([&](std::ostream& out) { out << "Node " << j << "\n"; });
        toStr_nodeJdetails(j);
        toStr_nodeJtauIj(j);
        toStr_nodeJtauJi(j);
        traceWrite("--------------------------------------------\n");
    }
    toStr_x();
    toStr_sigma_i();
    toStr_sigma_k();
    traceWrite("=======================================================\n");
}
