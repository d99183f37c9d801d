// Parameters and queries by name: name matching, value reading and range
// tests, every error message, and the promise that a refused call changes nothing.
#include <artmap.h>
#include <gtest/gtest.h>

#include "message_of.h"
#include "test_access.h"

#include <cmath>
#include <string>

namespace {

using TA = ArtmapTestAccess;

// Every field that setParam may write, plus the current vigilance it must not.
struct Settings {
    // Held as an int so that a value outside the named models, such as the 9 stored in
    // ModelNamesIgnoreCase, is compared like the others.
    int model;
    float rhoBar, rhoBarTest, alpha, beta, eps, p, rho;

    // The initialisers are matched to the fields by position, so their order must follow the
    // declarations: two swapped floats would still compile. The network is taken by non-const
    // reference because TA::rho hands out a writable reference.
    static Settings of(artmap& net) {
        return {static_cast<int>(net.getNetworkType()), net.getRhoBar(), net.getRhoBarTest(), net.getAlpha(),
                net.getBeta(), net.getEps(), net.getP(), TA::rho(net)};
    }
    // The comparison is exact, without tolerance, yet -0 equals 0, so a changed sign of zero goes
    // unseen here. A setting added to the struct must be added to this chain as well, or changes
    // to it pass unnoticed.
    bool operator==(const Settings& o) const {
        return model == o.model && rhoBar == o.rhoBar && rhoBarTest == o.rhoBarTest && alpha == o.alpha &&
               beta == o.beta && eps == o.eps && p == o.p && rho == o.rho;
    }
};

// A network whose parameters all differ from the defaults and from the values the cases set.
artmap configuredNetwork() {
    artmap net(2, 3);
    net.setNetworkType(artmap::IC);
    net.setRhoBar(0.3f);
    net.setRhoBarTest(0.4f);
    net.setAlpha(0.02f);
    net.setBeta(0.9f);
    net.setEps(-0.002f);
    net.setP(1.5f);
    // The current vigilance differs from both RhoBar (0.3) and RhoBarTest (0.4), so a setter that
    // copied either into it would break the comparison.
    TA::rho(net) = 0.33f;
    return net;
}

TEST(NamesMatch, EqualLengthAndCaseBlindEquality) {
    struct Case {
        const char* given;
        const char* known;
        bool match;
    };
    // The rows cover a name cut short, one too long, a trailing space and an empty name. '@'
    // (0x40) and '`' (0x60) differ in the same single bit as 'A' and 'a', so a comparison that
    // ignored that bit for all characters would wrongly match them.
    const Case cases[] = {
        {"Model", "Model", true},     {"MODEL", "model", true},    {"rHoBaRtEsT", "RhoBarTest", true},
        {"", "", true},               {"f2_nodes", "F2_NODES", true}, {"Mode", "Model", false},
        {"Models", "Model", false},   {"RhoBar ", "RhoBar", false},  {"", "P", false},
        {"Rho", "RhoBar", false},     {"a1", "a2", false},           {"@", "`", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesMatch(c.given, c.known), c.match) << '"' << c.given << "\" vs \"" << c.known << '"';
}

struct Accepted {
    const char* name;
    const char* value;
    // A pointer to member lets each row say which setting it expects to change, so one loop serves
    // all the float parameters.
    float Settings::*field;
    float expected;
};

TEST(SetParam, NumbersAreReadAsFloatsAndStored) {
    // Leading blanks, a plus sign, exponents and text after the number are accepted. Alpha -3 and
    // Beta 7 show that these two are not held to the [0, 1] range of the vigilances.
    const Accepted cases[] = {
        {"RhoBar", "0", &Settings::rhoBar, 0.0f},
        {"RhoBar", "1", &Settings::rhoBar, 1.0f},
        {"rhobar", "0.75 and words", &Settings::rhoBar, 0.75f},
        {"RHOBAR", "  0.5", &Settings::rhoBar, 0.5f},
        {"RhoBar", "0.5abc", &Settings::rhoBar, 0.5f},
        {"RhoBar", "+0.25", &Settings::rhoBar, 0.25f},
        {"RhoBar", "1e-1", &Settings::rhoBar, 0.1f},
        {"RhoBar", "0.1", &Settings::rhoBar, 0.1f},
        // Read as a float first, it is 1.0f and so inside the range.
        {"RhoBar", "1.00000001", &Settings::rhoBar, 1.0f},
        {"RhoBarTest", "0.25", &Settings::rhoBarTest, 0.25f},
        {"rhoBarTest", "1", &Settings::rhoBarTest, 1.0f},
        {"Alpha", "-3", &Settings::alpha, -3.0f},
        {"Beta", "7", &Settings::beta, 7.0f},
        {"Eps", "0.5", &Settings::eps, 0.5f},
        {"eps", "-0.001", &Settings::eps, -0.001f},
        {"P", "2", &Settings::p, 2.0f},
        {"p", "0", &Settings::p, 0.0f},
    };
    for (const Accepted& c : cases) {
        artmap net = configuredNetwork();
        // The expectation is the network's own snapshot with one field replaced, so a single
        // comparison proves both that the value was stored and that nothing else moved.
        Settings expected = Settings::of(net);
        expected.*c.field = c.expected;
        net.setParam(c.name, c.value);
        EXPECT_TRUE(Settings::of(net) == expected) << c.name << " = \"" << c.value << '"';
        // The check above prints only true or false; this one shows the stored and expected
        // numbers when it fails.
        EXPECT_EQ(Settings::of(net).*c.field, c.expected) << c.name << " = \"" << c.value << '"';
    }
}

TEST(SetParam, ModelNamesIgnoreCase) {
    struct Case {
        const char* name;
        const char* value;
        artmap::RunModeType type;
    };
    const Case cases[] = {
        {"model", "FUZZY", artmap::FUZZY}, {"MODEL", "Distrib", artmap::DISTRIB},
        {"Model", "ic", artmap::IC},       {"Model", "default", artmap::DEFAULT},
    };
    for (const Case& c : cases) {
        artmap net = configuredNetwork();
        // The configured network is already IC, so the "ic" row would pass even if setParam did
        // nothing. Starting from 9, which no row expects, makes each row prove a write.
        net.setNetworkType(static_cast<artmap::RunModeType>(9));
        Settings expected = Settings::of(net);
        expected.model = c.type;
        net.setParam(c.name, c.value);
        EXPECT_TRUE(Settings::of(net) == expected) << c.value;
    }
}

TEST(SetParam, ModelNamesAreTheOnesSetParamTakes) {
    // A round trip: the text modelName gives for a type must be accepted by setParam and lead back
    // to that same type.
    for (artmap::RunModeType type : {artmap::FUZZY, artmap::DEFAULT, artmap::IC, artmap::DISTRIB}) {
        artmap net(2, 2);
        net.setParam("Model", artmap::modelName(type));
        EXPECT_EQ(net.getNetworkType(), type);
    }
    EXPECT_STREQ(artmap::modelName(artmap::IC), "ic");
    // A value that names no model yields a null pointer, so a caller must test the result before
    // using it as text.
    EXPECT_EQ(artmap::modelName(static_cast<artmap::RunModeType>(4)), nullptr);
    EXPECT_EQ(artmap::modelName(static_cast<artmap::RunModeType>(-1)), nullptr);
}

TEST(SetParam, NegativeZeroIsInsideTheVigilanceRange) {
    artmap net = configuredNetwork();
    net.setParam("RhoBar", "-0");
    EXPECT_EQ(net.getRhoBar(), 0.0f);
    // EXPECT_EQ treats -0 and 0 as equal, so only the sign bit shows that the zero was stored as
    // it was read.
    EXPECT_TRUE(std::signbit(net.getRhoBar()));
}

TEST(SetParam, RefusedCallsThrowTheirMessageAndChangeNothing) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // The value -1e-20 is still negative as a float and is refused, while 1e99 does not fit a
    // float and counts as unreadable. Read errors use the parameter's own spelling ("rhobartest"
    // is reported as RhoBarTest), but unknown names are echoed as given. "RhoBarTes" with an
    // unreadable value reports the name, so the name is settled first.
    const Case cases[] = {
        {"Model", "fuzzy ", "ArtmapParams::setValue() - Unknown Artmap model requested (fuzzy )"},
        {"Model", "1", "ArtmapParams::setValue() - Unknown Artmap model requested (1)"},
        {"Model", "", "ArtmapParams::setValue() - Unknown Artmap model requested ()"},
        {"Model", "Fuzz", "ArtmapParams::setValue() - Unknown Artmap model requested (Fuzz)"},
        {"RhoBar", "", "ArtmapParams::setValue() - Couldn't read value of RhoBar"},
        {"RhoBar", "abc", "ArtmapParams::setValue() - Couldn't read value of RhoBar"},
        {"RhoBar", "1.0001", "ArtmapParams::setValue() - Rhobar out of range [0, 1]"},
        {"RhoBar", "-0.5", "ArtmapParams::setValue() - Rhobar out of range [0, 1]"},
        {"RhoBar", "-1e-20", "ArtmapParams::setValue() - Rhobar out of range [0, 1]"},
        {"rhobartest", " ", "ArtmapParams::setValue() - Couldn't read value of RhoBarTest"},
        {"RhoBarTest", "2", "ArtmapParams::setValue() - RhobarTest out of range [0, 1]"},
        {"RhoBarTest", "-0.01", "ArtmapParams::setValue() - RhobarTest out of range [0, 1]"},
        {"Alpha", "x1", "ArtmapParams::setValue() - Couldn't read value of Alpha"},
        {"Alpha", "nan", "ArtmapParams::setValue() - Couldn't read value of Alpha"},
        {"Beta", "", "ArtmapParams::setValue() - Couldn't read value of Beta"},
        {"Beta", "1e99", "ArtmapParams::setValue() - Couldn't read value of Beta"},
        {"Eps", ".", "ArtmapParams::setValue() - Couldn't read value of Eps"},
        {"P", "--1", "ArtmapParams::setValue() - Couldn't read value of P"},
        {"Rho", "0.5", "artmap::setParam() - Unknown param (Rho)"},
        {"RhoBarTes", "unreadable", "artmap::setParam() - Unknown param (RhoBarTes)"},
        {"", "", "artmap::setParam() - Unknown param ()"},
        {"Model ", "fuzzy", "artmap::setParam() - Unknown param (Model )"},
    };
    for (const Case& c : cases) {
        artmap net = configuredNetwork();
        const Settings before = Settings::of(net);
        EXPECT_EQ(messageOf([&] { net.setParam(c.name, c.value); }), c.message)
            << c.name << " = \"" << c.value << '"';
        // The snapshot is taken from the same network after the throw, so a value stored before
        // its range test, such as 2 for RhoBarTest, would show up here.
        EXPECT_TRUE(Settings::of(net) == before) << c.name << " = \"" << c.value << '"';
    }
}

TEST(Queries, IntegerQueriesAnswerByName) {
    artmap net(3, 2);
    EXPECT_EQ(net.getOutputType("f2Nodes"), 0);
    EXPECT_EQ(net.getOutputType("MEMORY"), 0);
    EXPECT_EQ(net.getInt("F2NODES"), 0);
    EXPECT_EQ(net.getInt("memory"), 0);
    // With full vigilance the second input cannot join the first node: the overlap of their
    // complement codes is 0.1 + 0.2 + 0.3 + 0.3 + 0.2 + 0.1 = 1.2, and 1.2 / 3 features = 0.4,
    // below 1. It therefore commits a second node.
    net.setRhoBar(1.0f);
    const float first[3] = {0.1f, 0.2f, 0.3f};
    const float second[3] = {0.7f, 0.8f, 0.9f};
    net.train(first, 0);
    net.train(second, 1);
    // The counts below depend on exactly two nodes, so the test stops here if training gave
    // another number.
    ASSERT_EQ(net.getC(), 2);
    EXPECT_EQ(net.getInt("f2nodes"), 2);
    EXPECT_EQ(net.getInt("Memory"), 96);
}

TEST(Queries, UnknownRequestsThrow) {
    artmap net(2, 2);
    struct Case {
        // Lambdas without captures convert to this plain function pointer, and turning each result
        // into a string gives the four queries, with their different return types, one signature.
        std::string (*ask)(artmap&, const std::string&);
        const char* name;
        const char* message;
    };
    // Names belong to a query type: f2Nodes and memory are answered by getInt but refused by
    // getFloat and getString respectively, and RhoBar, though a parameter, is not a getFloat
    // request.
    const Case cases[] = {
        {[](artmap& n, const std::string& s) { return std::to_string(n.getOutputType(s)); }, "f2Node",
         "artmap::getOutputType() - Unknown request (f2Node)"},
        {[](artmap& n, const std::string& s) { return std::to_string(n.getOutputType(s)); }, "",
         "artmap::getOutputType() - Unknown request ()"},
        {[](artmap& n, const std::string& s) { return std::to_string(n.getInt(s)); }, "memory ",
         "artmap::getInt() - Unknown request (memory )"},
        {[](artmap& n, const std::string& s) { return std::to_string(n.getFloat(s)); }, "f2Nodes",
         "artmap::getFloat() - Unknown request (f2Nodes)"},
        {[](artmap& n, const std::string& s) { return std::to_string(n.getFloat(s)); }, "RhoBar",
         "artmap::getFloat() - Unknown request (RhoBar)"},
        {[](artmap& n, const std::string& s) { return n.getString(s); }, "memory",
         "artmap::getString() - Unknown request (memory)"},
    };
    for (const Case& c : cases) EXPECT_EQ(messageOf([&] { c.ask(net, c.name); }), c.message);
}

}  // namespace
