// Resident memory of networks at M = 784 (an MNIST-sized input): an empty
// network, its copy, a network of 1000 committed nodes, and its copy; and of many
// small networks (M = 2), as a host holding a model of many voters keeps them:
// 100 empty ones, and 100 of 10 committed nodes each after a test; and 100 empty ones
// made after one network was freed. Each case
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
constexpr int kSmallFeatures = 2;
constexpr int kSmallClasses = 2;
constexpr int kSmallNetworks = 100;
constexpr int kSmallNodes = 10;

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

// kSmallNetworks networks of M = 2; each trained on kSmallNodes distinct samples (committing a
// node each, as above) and then tested once, when `nodes` is set.
std::vector<std::unique_ptr<artmap>> smallNetworks(bool nodes) {
    std::vector<std::unique_ptr<artmap>> networks;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < kSmallNetworks; ++n) {
        networks.push_back(std::make_unique<artmap>(kSmallFeatures, kSmallClasses));
        if (!nodes) continue;
        artmap& net = *networks.back();
        net.setAlpha(1.0f);
        float sample[kSmallFeatures];
        for (int s = 0; s < kSmallNodes; ++s) {
            for (float& value : sample) value = unit(rng);
            net.train(sample, s % kSmallClasses);
        }
        for (float& value : sample) value = unit(rng);
        net.test(sample);
    }
    return networks;
}

int committedNodes(const std::vector<std::unique_ptr<artmap>>& networks) {
    int nodes = 0;
    for (const auto& net : networks) nodes += net->getC();
    return nodes;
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
        std::printf("%-40s %6d %10.1f %10.1f %10.2f%s\n", name, nodes, peak - before, now - before, ms,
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
    std::printf("%-40s %6s %10s %10s %10s\n", "case", "nodes", "peak", "after", "ms");

    std::unique_ptr<artmap> net;
    std::unique_ptr<artmap> copy;
    std::unique_ptr<Samples> samples;
    std::vector<std::unique_ptr<artmap>> networks;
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
    measureInChild("100 empty networks (M = 2)", nothing, [&] {
        networks = smallNetworks(false);
        return committedNodes(networks);
    });
    measureInChild("100 networks, 10 nodes + test (M = 2)", nothing, [&] {
        networks = smallNetworks(true);
        return committedNodes(networks);
    });
    // Once a host has freed a block of threshold-matrix size, the allocator serves later
    // ones from its heap, which it zeroes in part rather than mapping fresh zero pages.
    measureInChild("100 empty networks after one freed", [] { artmap freed(kSmallFeatures, kSmallClasses); },
                   [&] {
                       networks = smallNetworks(false);
                       return committedNodes(networks);
                   });
    return 0;
}
