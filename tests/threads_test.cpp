// Networks used on different threads at once: each thread's results are those
// of the same calls made alone in a fresh thread (the tie-breaking generator is
// per thread), and the shared trace state is no data race (run under
// ThreadSanitizer by the tsan workflow).
#include <artmap.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Trains and tests one model on points of a fixed seed; returns the weight file
// and every test's best class, which together show every choice made.
std::string run(const char* model, unsigned seed) {
    std::mt19937 engine(seed);
    auto unit = [&engine] { return static_cast<float>(engine() >> 8) * (1.0f / 16777216.0f); };
    artmap net(2, 3);
    net.setParam("Model", model);
    std::ostringstream answers;
    for (int s = 0; s < 600; ++s) {
        // Coarse values so that many signals tie exactly and the generator is drawn.
        const float a[2] = {static_cast<float>(static_cast<int>(unit() * 4)) / 4,
                            static_cast<float>(static_cast<int>(unit() * 4)) / 4};
        net.train(a, s % 3);
        net.test(a);
        answers << net.getMaxOutputIndex() << ' ';
    }
    net.fwrite(answers);
    return answers.str();
}

std::string runInFreshThread(const char* model, unsigned seed) {
    std::string result;
    std::thread([&] { result = run(model, seed); }).join();
    return result;
}

TEST(Threads, ConcurrentNetworksMatchTheirRunsAlone) {
    const char* models[] = {"fuzzy", "default", "ic", "distrib"};
    std::vector<std::string> alone;
    for (unsigned m = 0; m < 4; ++m) alone.push_back(runInFreshThread(models[m], 7 + m));

    std::vector<std::string> together(4);
    std::vector<std::thread> threads;
    for (unsigned m = 0; m < 4; ++m) threads.emplace_back([&, m] { together[m] = run(models[m], 7 + m); });
    for (std::thread& thread : threads) thread.join();

    for (unsigned m = 0; m < 4; ++m) EXPECT_EQ(together[m], alone[m]) << models[m];
}

}  // namespace
