// The vigilance test of an activation's F1 match, and match tracking.
#include <artmap.h>

#include "core/network_state.h"
#include "diag/trace.h"

#include <algorithm>

// Leaves the match in w.sum_x, which matchTracking() reads, so on the network's own working state
// this test must run before it.
bool artmap::passesVigilance(Working& w) const {
    artmap_trace::Scope trace(4, "passesVigilance()\n");
    const int M = state().M;
    const int twoM = state().twoM;
    float match = 0.0f;
    // Rounded to float after each addition, so the order of the features affects the last bits.
    for (int i = 0; i < twoM; ++i) match = static_cast<float>(match + std::min(w.A[i], w.sigma_i[i]));
    w.sum_x = match;
    if (artmap_trace::on(6)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::write([&](std::ostream& out) { out << "sum_x = " << w.sum_x << "\n"; });
    }

    // Divided by M, not twoM, because a feature and its complement add up to 1. With M = 2 and rho
    // = 0.8, a sum_x of 1.6 gives 0.8 and passes; 1.5 gives 0.75 and fails. A NaN match passes,
    // since the comparison is false.
    const bool passes = !(static_cast<double>(w.rho) - tolerance > static_cast<double>(w.sum_x) / M);
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        if (!passes)
            artmap_trace::write([&](std::ostream& out) {
                out << "Failed vigilance, " << artmap_trace::General8{w.sum_x} << " / " << M << " < "
                    << artmap_trace::General8{w.rho} << "\n";
            });
        else if (w.rho < tolerance)
            artmap_trace::traceWrite("Passed vigilance w/ rho = 0\n");
        else
            artmap_trace::write([&](std::ostream& out) {
                out << "Passed vigilance, " << w.sum_x << " / " << M << " >= " << w.rho << "\n";
            });
    }
    return passes;
}

void artmap::matchTracking() {
    artmap_trace::Scope trace(4, "matchTracking() ");
    auto& s = state();
    Working& w = s.work;
    // With M = 2, sum_x = 1.2 and eps = 0.01, rho becomes 0.61, so the same match of 0.6 now
    // fails.
    w.rho = static_cast<float>(static_cast<double>(w.sum_x) / s.M + s.eps);
    if (artmap_trace::on(4))
        artmap_trace::write([&](std::ostream& out) { out << "Raised vigilance to " << w.rho << "\n"; });
}
