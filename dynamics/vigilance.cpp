// The vigilance test of an activation's F1 match, and match tracking.
#include <artmap.h>

#include "diag/trace.h"

#include <algorithm>

bool artmap::passesVigilance() {
    artmap_trace::Scope trace(4, "passesVigilance()\n");
    float match = 0.0f;
    for (int i = 0; i < twoM; ++i) match = static_cast<float>(match + std::min(A[i], sigma_i[i]));
    sum_x = match;
    if (artmap_trace::on(6)) {
        artmap_trace::traceWriteIndent();
        artmap_trace::write([=](std::ostream& out) { out << "sum_x = " << sum_x << "\n"; });
    }

    const bool passes = !(static_cast<double>(rho) - tolerance > static_cast<double>(sum_x) / M);
    if (artmap_trace::on(4)) {
        artmap_trace::traceWriteIndent();
        if (!passes)
            artmap_trace::write([=](std::ostream& out) {
                out << "Failed vigilance, " << artmap_trace::General8{sum_x} << " / " << M << " < "
                    << artmap_trace::General8{rho} << "\n";
            });
        else if (rho < tolerance)
            artmap_trace::traceWrite("Passed vigilance w/ rho = 0\n");
        else
            artmap_trace::write([=](std::ostream& out) {
                out << "Passed vigilance, " << sum_x << " / " << M << " >= " << rho << "\n";
            });
    }
    return passes;
}

void artmap::matchTracking() {
    artmap_trace::Scope trace(4, "matchTracking() ");
    rho = static_cast<float>(static_cast<double>(sum_x) / M + eps);
    if (artmap_trace::on(4))
        artmap_trace::write([=](std::ostream& out) { out << "Raised vigilance to " << rho << "\n"; });
}
