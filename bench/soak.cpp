// Soak run: one network trained on a stream of generated samples (the circle
// problem, one million by default) at high vigilance, so that it commits nodes
// until its 20000 slots run out, and then goes on. Checks, and reports:
// - every training call that needs a slot after that throws the out-of-slots
//   MsgException, and nothing else is ever thrown;
// - the network keeps every node: C and each node's class stay as they were when
//   the slots ran out, and the first few refused calls change no byte of the
//   weight file;
// - test() keeps answering held-out samples (finite outputs, accuracy shown);
// - the peak resident memory stays flat: from the end of those byte checks (whose
//   copies of the weight file take memory of their own) to the end of the run.
// Exit status 1 when a check fails. Usage: soak [SAMPLES]
// Under AddressSanitizer set ASAN_OPTIONS=quarantine_size_mb=0: its quarantine keeps
// freed memory resident, which reads as growth.
#include "circle.h"
#include "rss.h"

#include <artmap.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kOutOfSlots = "Ran out of F2 nodes - increase default_initNumNodes";
constexpr float kRhoBar = 0.995f;
// A large alpha makes only nodes near the sample eligible (the choice signal is
// mostly the match), which keeps each search short while vigilance decides.
constexpr float kAlpha = 0.99f;
constexpr int kHeldOut = 2000;
constexpr long kTestEvery = 50000;
constexpr int kCheckedRefusals = 3;

std::string weightFile(const artmap& net) {
    std::ostringstream out;
    net.fwrite(out);
    return out.str();
}

// Accuracy on the held-out rows; false when an output is not finite or a row gets no class outputs at all.
bool heldOutAccuracy(artmap& net, const bench::CircleRows& rows, double& accuracy) {
    int correct = 0;
    for (int r = 0; r < kHeldOut; ++r) {
        net.test(rows.row(r));
        for (int k = 0; k < net.getL(); ++k)
            if (!std::isfinite(net.getOutput(k))) return false;
        const int best = net.getMaxOutputIndex();
        if (best < -1) return false;
        correct += best == rows.labels[r];
    }
    accuracy = static_cast<double>(correct) / kHeldOut;
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (total <= 0) {
        std::fprintf(stderr, "usage: soak [SAMPLES]   (SAMPLES > 0, default 1000000)\n");
        return 2;
    }
    artmap::setVerbosity(0);
    const bench::CircleRows stream = bench::circleRows(total, 1);
    const bench::CircleRows heldOut = bench::circleRows(kHeldOut, 2);
    artmap net(2, 2);
    net.setParam("Model", "fuzzy");
    net.setRhoBar(kRhoBar);
    net.setAlpha(kAlpha);
    std::printf("Soak: %ld circle samples, fuzzy, rhobar %.3f, alpha %.2f\n", total, kRhoBar, kAlpha);

    bool ok = true;
    long firstRefusal = -1, refusals = 0;
    int fullC = 0;
    std::vector<int> classesWhenFull;
    double peakWhenFull = 0, peakAfterChecks = 0, secondsToFull = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long s = 0; s < total; ++s) {
        const bool checkUnchanged = firstRefusal >= 0 && refusals < kCheckedRefusals;
        const std::string before = checkUnchanged ? weightFile(net) : std::string();
        try {
            net.train(stream.row(s), stream.labels[s]);
        } catch (const MsgException& e) {
            if (e.msg != kOutOfSlots) {
                std::printf("FAIL: sample %ld threw \"%s\"\n", s, e.msg.c_str());
                return 1;
            }
            if (firstRefusal < 0) {
                firstRefusal = s;
                fullC = net.getC();
                for (int j = 0; j < fullC; ++j) classesWhenFull.push_back(net.getNodeClass(j));
                peakWhenFull = bench::peakResidentMb();
                secondsToFull = secondsSince(start);
                double accuracy = 0;
                ok &= heldOutAccuracy(net, heldOut, accuracy);
                std::printf("Slots ran out at sample %ld: %d nodes, %.1f s, peak RSS %.1f MB, held-out accuracy %.1f%%\n",
                            s, fullC, secondsToFull, peakWhenFull, 100 * accuracy);
            } else if (checkUnchanged && weightFile(net) != before) {
                std::printf("FAIL: refused sample %ld changed the network\n", s);
                ok = false;
            }
            if (++refusals == kCheckedRefusals) peakAfterChecks = bench::peakResidentMb();
        }
        if (firstRefusal >= 0 && net.getC() != fullC) {
            std::printf("FAIL: node count moved from %d to %d at sample %ld\n", fullC, net.getC(), s);
            return 1;
        }
        if ((s + 1) % kTestEvery == 0) {
            double accuracy = 0;
            if (!heldOutAccuracy(net, heldOut, accuracy)) {
                std::printf("FAIL: test gave no usable outputs after sample %ld\n", s);
                ok = false;
            }
            std::printf("  %8ld samples  %5d nodes  %8ld refused  accuracy %.1f%%  RSS %.1f MB  %.0f s\n", s + 1,
                        net.getC(), refusals, 100 * accuracy, bench::residentMb(), secondsSince(start));
            std::fflush(stdout);
        }
    }
    const double seconds = secondsSince(start);
    if (refusals < kCheckedRefusals) {
        std::printf("FAIL: %ld refusals, fewer than the %d checked (%d nodes)\n", refusals, kCheckedRefusals,
                    net.getC());
        return 1;
    }
    for (int j = 0; j < fullC; ++j)
        if (net.getNodeClass(j) != classesWhenFull[j]) {
            std::printf("FAIL: node %d changed class\n", j);
            ok = false;
            break;
        }
    double accuracy = 0;
    ok &= heldOutAccuracy(net, heldOut, accuracy);
    const double peakAtEnd = bench::peakResidentMb();
    std::printf("End: %ld samples in %.1f s (%.0f samples/s after the slots ran out), %d nodes, %ld refused\n", total,
                seconds, static_cast<double>(total - firstRefusal) / (seconds - secondsToFull), net.getC(), refusals);
    std::printf("Peak RSS: %.1f MB when the slots ran out, %.1f MB after the byte checks, %.1f MB at the end "
                "(growth %.1f MB since the checks)\n",
                peakWhenFull, peakAfterChecks, peakAtEnd, peakAtEnd - peakAfterChecks);
    std::printf("Held-out accuracy at the end: %.1f%%\n", 100 * accuracy);
    if (peakAtEnd - peakAfterChecks > 1.0) {
        std::printf("FAIL: memory grew after the slots ran out\n");
        ok = false;
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
