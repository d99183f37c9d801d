// The "yjs" activation records: one line of node activations per test, written
// to a stream that the network owns once it is registered.
#include <artmap.h>
#include <test_access.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Access = ArtmapTestAccess;

// An output file stream that records its destruction and whether it was still open then.
class TrackedStream : public std::ofstream {
public:
    // Kept outside the stream so that a test can read it after the stream has been deleted. It
    // must outlive the stream, which holds a reference to it.
    struct Fate {
        bool destroyed = false;
        bool openWhenDestroyed = false;
    };
    TrackedStream(const fs::path& path, Fate& fate) : std::ofstream(path), fate(fate) {}
    // Out of line: GCC would otherwise inline it, by speculative devirtualisation,
    // into deletes of plain streams and warn of a bounds overrun there.
    [[gnu::noinline]] ~TrackedStream() override {
        fate.destroyed = true;
        // This body runs before the base class destructor closes the file, so is_open() still
        // tells whether close() was called before the delete.
        fate.openWhenDestroyed = is_open();
    }

private:
    Fate& fate;
};

// Two nodes of class 0 and 1 at distinct corners, loaded from a weight file.
const char* const kTwoNodes =
    "2\n"
    "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 0 1\n"
    "0.1 0.9 0.9 0.1 0.1 0.9 0.9 0.1 1 1\n";

// Gives each test its own empty folder, and helpers to load nodes and to read back what reached
// the file.
class ActivationStream : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time in separate
        // folders.
        folder = fs::temp_directory_path() /
                 ("artmap-yjs-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Clears what an interrupted run with the same process id may have left; a folder that
        // does not exist is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path file(const std::string& name) const { return folder / name; }

    // Reads through a second handle, so it sees only what the writing stream has flushed. A
    // missing file reads as an empty string, just like an empty one.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static void loadNodes(artmap& net, const char* weightFile) {
        std::istringstream in(weightFile);
        net.fread(in, "");
    }

    fs::path folder;
    // Node 0 of kTwoNodes sits exactly on this point: its weights 0.75 0.25 0.25 0.75 are one
    // minus the point (0.25, 0.75) followed by its complement (0.75, 0.25).
    const float nearNode0[2] = {0.25f, 0.75f};
};

TEST_F(ActivationStream, WinnerTakeAllRecordIsOneLineOfY) {
    artmap net(2, 3);
    net.setNetworkType(artmap::FUZZY);
    // Node 1 has 0.5 everywhere and so matches the point (0.5, 0.5) exactly; the winner-take-all
    // record must be 0 1 0.
    loadNodes(net,
              "3\n"
              "0.9 0.9 0.1 0.1 0.9 0.9 0.1 0.1 0 1\n"
              "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 1 1\n"
              "0.1 0.1 0.9 0.9 0.1 0.1 0.9 0.9 2 1\n");
    net.requestOutput("yjs", new std::ofstream(file("yjs.txt")));
    const float middle[] = {0.5f, 0.5f};
    net.test(middle);
    // Read while the stream is still open, because closing it would flush the record anyway and
    // hide a missing flush.
    EXPECT_EQ(contents(file("yjs.txt")), "0 1 0 \n") << "each record is flushed when its test ends";
    net.closeStreams();
    EXPECT_EQ(contents(file("yjs.txt")), "0 1 0 \n");
}

TEST_F(ActivationStream, ValuesUseTheStreamsOwnFormatting) {
    artmap net(2, 3);  // DEFAULT: three point boxes share the activation
    loadNodes(net,
              "3\n"
              "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 0 1\n"
              "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 1 1\n"
              "0.75 0.25 0.25 0.75 0.75 0.25 0.25 0.75 2 1\n");
    // The pointer is kept to change the format later. It is valid only until closeStreams, which
    // deletes the stream.
    auto* stream = new std::ofstream(file("yjs.txt"));
    net.requestOutput("yjs", stream);
    net.test(nearNode0);
    // Changed between two equal tests, so only the second record may differ: one third prints as
    // 0.333333 at the default precision and as 0.33 with two fixed decimals.
    stream->setf(std::ios::fixed);
    stream->precision(2);
    net.test(nearNode0);
    net.closeStreams();
    EXPECT_EQ(contents(file("yjs.txt")), "0.333333 0.333333 0.333333 \n0.33 0.33 0.33 \n");
}

TEST_F(ActivationStream, EveryTestWritesARecordAndTrainingWritesNone) {
    artmap net(2, 2);
    net.setNetworkType(artmap::FUZZY);
    net.requestOutput("yjs", new std::ofstream(file("yjs.txt")));
    net.test(nearNode0);  // no committed node: an empty line, and no answer
    // An output of 1 for every class is how the network reports that no node answered.
    EXPECT_EQ(net.getOutput(0), 1.0f);
    EXPECT_EQ(net.getOutput(1), 1.0f);
    EXPECT_EQ(contents(file("yjs.txt")), "\n");

    const float samples[][2] = {{0.25f, 0.75f}, {0.9f, 0.1f}, {0.5f, 0.5f}, {0.3f, 0.6f}};
    for (int n = 0; n < 4; ++n) net.train(samples[n], n % 2);
    // Without a committed node the check that follows would say little about training.
    ASSERT_GT(net.getC(), 0);
    EXPECT_EQ(contents(file("yjs.txt")), "\n") << "training wrote a record";

    // Loading replaces the trained nodes, so the next record has exactly two values.
    loadNodes(net, kTwoNodes);
    net.setRhoBarTest(1.0f);  // node 0 wins but fails vigilance: its Y is still written
    // Off node 0 by 0.05 in each feature: close enough to win, but not the exact match that a
    // vigilance of 1 demands.
    const float offNode0[] = {0.3f, 0.7f};
    net.test(offNode0);
    EXPECT_EQ(net.getOutput(0), 1.0f);
    EXPECT_EQ(net.getOutput(1), 1.0f);
    EXPECT_EQ(contents(file("yjs.txt")), "\n1 0 \n");
    net.closeStreams();
}

TEST_F(ActivationStream, CloseStreamsClosesAndDestroysOnce) {
    artmap net(2, 2);
    loadNodes(net, kTwoNodes);
    TrackedStream::Fate fate;
    net.requestOutput("yjs", new TrackedStream(file("yjs.txt"), fate));
    net.test(nearNode0);
    net.closeStreams();
    EXPECT_TRUE(fate.destroyed);
    EXPECT_FALSE(fate.openWhenDestroyed) << "the stream must be closed before it is destroyed";
    // The registration must be cleared with the delete; otherwise the second closeStreams below
    // would work on a destroyed stream.
    EXPECT_EQ(Access::yjsStream(net), nullptr);

    net.closeStreams();  // nothing left to close
    net.test(nearNode0);
    // Still one record, so the test made after closing wrote nothing.
    EXPECT_EQ(contents(file("yjs.txt")), "1 0 \n");
}

TEST_F(ActivationStream, ReplacedStreamIsLeftOpenAndNoLongerWritten) {
    artmap net(2, 2);
    net.setNetworkType(artmap::FUZZY);
    loadNodes(net, kTwoNodes);
    TrackedStream::Fate firstFate, secondFate;
    auto* first = new TrackedStream(file("first.txt"), firstFate);
    net.requestOutput("yjs", first);
    net.test(nearNode0);
    // The upper-case name reaches the same registration, so this replaces the first stream instead
    // of adding another.
    net.requestOutput("YJS", new TrackedStream(file("second.txt"), secondFate));
    net.test(nearNode0);
    net.closeStreams();

    // closeStreams acts only on the stream registered last. The replaced one belongs to the caller
    // again, which is why it can be registered once more below.
    EXPECT_TRUE(secondFate.destroyed);
    EXPECT_FALSE(firstFate.destroyed);
    EXPECT_TRUE(first->is_open());
    EXPECT_EQ(contents(file("first.txt")), "1 0 \n");
    EXPECT_EQ(contents(file("second.txt")), "1 0 \n");

    net.requestOutput("yjs", first);
    net.requestOutput("yjs", nullptr);  // unregisters without closing
    net.test(nearNode0);
    net.closeStreams();
    EXPECT_FALSE(firstFate.destroyed);
    EXPECT_TRUE(first->is_open());
    EXPECT_EQ(contents(file("first.txt")), "1 0 \n");
    // The network gave this stream up when nullptr was registered, so the test has to delete it.
    delete first;
}

TEST_F(ActivationStream, OnlyTheNameYjsIsKnownIgnoringCase) {
    for (const char* name : {"yjs", "YJS", "Yjs"}) {
        artmap net(2, 2);
        auto* stream = new std::ofstream(file("yjs.txt"));
        net.requestOutput(name, stream);
        EXPECT_EQ(Access::yjsStream(net), stream) << name;
        net.closeStreams();
    }
    // Near misses: blanks around the name, one letter too few or too many, and no name at all.
    for (const char* name : {"yjs ", " yjs", "yj", "yjsx", ""}) {
        artmap net(2, 2);
        auto* kept = new std::ofstream(file("kept.txt"));
        net.requestOutput("yjs", kept);
        // A refused request leaves ownership with the caller, so the unique_ptr frees this stream.
        auto refused = std::make_unique<std::ofstream>(file("refused.txt"));
        try {
            net.requestOutput(name, refused.get());
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const MsgException& e) {
            EXPECT_EQ(e.msg, std::string("artmap::requestOutput() - unknown request (") + name + ")");
        }
        // Reached only when the test fails: ownership of the two streams has then been swapped,
        // and the cleanup follows it so that neither is deleted twice.
        if (Access::yjsStream(net) != kept) {
            ADD_FAILURE() << "a refused request changed the registration";
            refused.release();  // the network holds it now
            delete kept;
        }
        net.closeStreams();
    }
}

TEST_F(ActivationStream, CopiesDoNotShareTheRegistration) {
    artmap net(2, 2);
    net.setNetworkType(artmap::FUZZY);
    loadNodes(net, kTwoNodes);
    net.requestOutput("yjs", new std::ofstream(file("original.txt")));

    artmap copy(net);
    // Two networks holding one stream would both delete it on closing, so a copy starts without a
    // registration.
    EXPECT_EQ(Access::yjsStream(copy), nullptr);
    copy.test(nearNode0);

    artmap target(2, 2);
    auto* own = new std::ofstream(file("target.txt"));
    target.requestOutput("yjs", own);
    // Assignment brings over the nodes but must leave the target's own stream registered.
    target = net;
    EXPECT_EQ(Access::yjsStream(target), own);
    target.test(nearNode0);

    net.closeStreams();
    target.closeStreams();
    // Empty although the copy and the target were both tested: neither wrote to the original's
    // stream.
    EXPECT_EQ(contents(file("original.txt")), "");
    EXPECT_EQ(contents(file("target.txt")), "1 0 \n");
}

}  // namespace
