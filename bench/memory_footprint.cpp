// Resident memory of networks at M = 784 (an MNIST-sized input): an empty
// network, its copy, a network of 1000 committed nodes, and its copy. Each case
// runs in a child process of its own, so that no case inherits another's pages;
// it reports the growth of the peak and of the current resident size over the
// child's resident size just before the case began, and the wall time the case
// took (constructing, copying or training).
#include "rss.h"

#include <artmap.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kFeatures = 784;
constexpr int kClasses = 10;
constexpr int kNodes = 1000;

// Distinct random samples, one class each.
struct Samples {
    std::vector<float> features = std::vector<float>(static_cast<size_t>(kNodes) * kFeatures);
    std::vector<int> labels = std::vector<int>(kNodes);
    Samples() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& value : features) value = unit(rng);
        for (int& label : labels) label = static_cast<int>(rng() % kClasses);
    }
};

// With alpha = 1 a node's choice signal is its match alone, which reaches M only
// when the sample lies in the node's box: no node is eligible for a new random
// sample, so each commits a node of its own.
std::unique_ptr<artmap> trainedNetwork(const Samples& samples) {
    auto net = std::make_unique<artmap>(kFeatures, kClasses);
    net->setAlpha(1.0f);
    for (int s = 0; s < kNodes; ++s) net->train(&samples.features[static_cast<size_t>(s) * kFeatures], samples.labels[s]);
    return net;
}

// Runs prepare() and then, measured, measured(), in a child process; prints one line.
void measureInChild(const char* name, const std::function<void()>& prepare, const std::function<int()>& measured) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return;
    }
    if (child == 0) {
        prepare();
        const double before = bench::residentMb();
        const bool reset = bench::resetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        const int nodes = measured();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double peak = bench::peakResidentMb();
        const double now = bench::residentMb();
        std::printf("%-34s %6d %10.1f %10.1f %10.2f%s\n", name, nodes, peak - before, now - before, ms,
                    reset ? "" : "  (peak since the child started: clear_refs refused)");
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main() {
    artmap::setVerbosity(0);
    std::printf("Growth of resident memory (MB) over the process before each case\n");
    std::printf("%-34s %6s %10s %10s %10s\n", "case", "nodes", "peak", "after", "ms");

    std::unique_ptr<artmap> net;
    std::unique_ptr<artmap> copy;
    std::unique_ptr<Samples> samples;
    const auto nothing = [] {};
    measureInChild("empty network (M = 784)", nothing, [&] {
        net = std::make_unique<artmap>(kFeatures, kClasses);
        return net->getC();
    });
    measureInChild("copy of the empty network", [&] { net = std::make_unique<artmap>(kFeatures, kClasses); },
                   [&] {
                       copy = std::make_unique<artmap>(*net);
                       return copy->getC();
                   });
    measureInChild("1000 committed nodes (M = 784)", [&] { samples = std::make_unique<Samples>(); },
                   [&] {
                       net = trainedNetwork(*samples);
                       return net->getC();
                   });
    measureInChild("copy of the 1000-node network",
                   [&] {
                       samples = std::make_unique<Samples>();
                       net = trainedNetwork(*samples);
                   },
                   [&] {
                       copy = std::make_unique<artmap>(*net);
                       return copy->getC();
                   });
    return 0;
}
