// The host's control of the passes' route: every route this machine runs is taken and given
// back by name, and a name that is no route or a route the machine lacks is refused, the
// route in force left as it was. That every route gives the same results is the
// differential tests' work, which run each whole cycle on every route.
#include <gtest/gtest.h>

#include "dynamics/passes/signal_pass.h"
#include "message_of.h"

#include <artmap.h>

#include <string>

namespace {

// The signal pass has a route of every name: its routes are the machine's.
bool machineHas(const std::string& route) {
    for (const auto& r : artmap_dynamics::signalRoutes())
        if (route == r.name) return true;
    return false;
}

TEST(Route, EveryRouteOfTheMachineIsTakenOthersAreRefused) {
    ASSERT_EQ(artmap::getRoute(), "fastest");
    for (const std::string name : {"avx512", "avx2", "plain"}) {
        if (machineHas(name)) {
            artmap::setRoute(name);
            EXPECT_EQ(artmap::getRoute(), name);
        } else {
            const std::string before = artmap::getRoute();
            const std::string message = messageOf([&] { artmap::setRoute(name); });
            EXPECT_EQ(message.rfind("artmap::setRoute() - this processor or build lacks the route; it runs plain", 0),
                      0u) << message;
            EXPECT_NE(message.find("(" + name + ")"), std::string::npos) << message;
            EXPECT_EQ(artmap::getRoute(), before);
        }
    }
    EXPECT_EQ(artmap::getRoute(), "plain");
    artmap::setRoute("");
    EXPECT_EQ(artmap::getRoute(), "fastest");
    artmap::setRoute("plain");
    artmap::setRoute("fastest");
    EXPECT_EQ(artmap::getRoute(), "fastest");
}

TEST(Route, ANameThatIsNoRouteIsRefused) {
    artmap::setRoute("plain");
    for (const std::string name : {"AVX2", "sse", " plain", "avx"}) {
        EXPECT_EQ(messageOf([&] { artmap::setRoute(name); }),
                  "artmap::setRoute() - no such route; the routes are plain, avx2, avx512 and fastest (" + name + ")");
        EXPECT_EQ(artmap::getRoute(), "plain");
    }
    artmap::setRoute("fastest");
}

}  // namespace
