// Every command gives the same results, byte for byte, whatever --threads is, on data whose
// results depend on how ties between nodes are broken.
#include <artmap.h>

#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "tool_fixture.h"

namespace {

// Points of a 9 x 9 lattice in the unit square, some twice, in a shuffled order, with three
// classes in stripes: many nodes lie at the same distance from a point, so choices tie.
struct Lattice {
    std::vector<float> features;  // two per row
    std::vector<int> classes;
    std::string csv;
};

Lattice lattice() {
    std::vector<std::pair<int, int>> points;
    for (int x = 0; x <= 8; ++x)
        for (int y = 0; y <= 8; ++y) points.emplace_back(x, y);
    std::mt19937 generator(11);
    for (int n = 0; n < 40; ++n) points.push_back(points[generator() % 81]);
    std::shuffle(points.begin(), points.end(), generator);
    Lattice data;
    data.csv = "x,y,stripe\n";
    for (const auto& [x, y] : points) {
        const int stripe = (x + 2 * y) % 3;
        data.features.insert(data.features.end(), {x / 8.0f, y / 8.0f});
        data.classes.push_back(stripe);
        std::ostringstream line;
        line << x / 8.0 << ',' << y / 8.0 << ",s" << stripe << '\n';
        data.csv += line.str();
    }
    return data;
}

// The weight file of a fuzzy network trained on the lattice in a new thread, after as many
// tie-breaking draws there as training another such network takes when warmUp is set.
std::string trainedWeights(const Lattice& data, bool warmUp) {
    std::string weights;
    std::thread([&] {
        auto train = [&](artmap& network) {
            network.setParam("RhoBar", "0.3");
            for (std::size_t r = 0; r < data.classes.size(); ++r) network.train(&data.features[2 * r], data.classes[r]);
        };
        if (warmUp) {
            artmap other(2, 3);
            train(other);
        }
        artmap network(2, 3);
        train(network);
        std::ostringstream out;
        network.fwrite(out);
        weights = out.str();
    }).join();
    return weights;
}

// The output without what timing decides: durations in text, JSON fields of seconds.
std::string withoutTimes(const std::string& output) {
    static const std::regex duration(R"( *[0-9.e+]+ (us|ms|s)\b)");
    static const std::regex jsonSeconds(R"re("[a-z_]*seconds[a-z_]*":[^,}]+)re");
    return std::regex_replace(std::regex_replace(output, jsonSeconds, "\"seconds\""), duration, " T");
}

struct ThreadCase {
    const char* name;
    std::vector<std::string> args;     // run after the model m.model is trained on lattice.csv
    std::vector<std::string> written;  // files the command writes
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class ThreadCount : public ToolTest, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ThreadCount, ChangesNothingButTheTimes) {
    const Lattice data = lattice();
    // The data is one whose results depend on the tie-breaking draws.
    ASSERT_NE(trainedWeights(data, false), trainedWeights(data, true));
    write("lattice.csv", data.csv);
    ASSERT_EQ(run({"train", "lattice.csv", "-o", "m.model", "--model", "fuzzy", "--rhobar", "0.3", "--voters", "4",
                   "--shuffle", "2", "--threads", "2", "-q"})
                  .status,
              0);

    std::vector<std::string> outputs;
    std::vector<std::vector<std::string>> files;
    for (const char* threads : {"1", "3"}) {
        std::vector<std::string> args = GetParam().args;
        args.insert(args.end(), {"--threads", threads});
        const ToolResult result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        outputs.push_back(withoutTimes(result.out));
        files.emplace_back();
        for (const std::string& name : GetParam().written) files.back().push_back(read(name));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0], "");
    for (std::size_t f = 0; f < GetParam().written.size(); ++f) {
        EXPECT_EQ(files[0][f], files[1][f]) << GetParam().written[f];
        EXPECT_NE(files[0][f], "") << GetParam().written[f];
    }
}

const ThreadCase kThreadCases[] = {
    {"train_voters",
     {"train", "lattice.csv", "-o", "t.model", "--model", "fuzzy", "--rhobar", "0.3", "--voters", "5", "--epochs",
      "2"},
     {"t.model"}},
    {"test_voters", {"test", "m.model", "lattice.csv", "--predictions", "p.txt"}, {"p.txt"}},
    {"test_voters_json", {"test", "m.model", "lattice.csv", "--format", "json"}, {}},
    {"test_soft_voting", {"test", "m.model", "lattice.csv", "--voting", "soft", "--predictions", "p.txt"}, {"p.txt"}},
    {"eval_folds_and_voters",
     {"eval", "lattice.csv", "--model", "fuzzy", "--rhobar", "0.3", "--voters", "3", "--folds", "4"},
     {}},
    {"eval_json", {"eval", "lattice.csv", "--model", "distrib", "--voters", "2", "--format", "json"}, {}},
    {"tune", {"tune", "lattice.csv", "--rhobar", "0,0.3,0.6", "--voters", "2", "-o", "best.model"}, {"best.model"}},
    {"tune_json", {"tune", "lattice.csv", "--models", "fuzzy,ic", "--folds", "3", "--format", "json"}, {}},
    {"plot", {"plot", "m.model", "lattice.csv", "-o", "regions.png", "--size", "64"}, {"regions.png"}},
    {"demo",
     {"demo", "--train-size", "300", "--test-size", "500", "--size", "32", "--out", "."},
     {"circle-fuzzy.png", "circle-default.png", "circle-ic.png", "circle-distrib.png"}},
};
INSTANTIATE_TEST_SUITE_P(Commands, ThreadCount, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
