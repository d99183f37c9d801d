// ARTMAP_ROUTE forces the route of the library's passes in the tool: every route this machine
// runs trains the same model file and gives the same predictions, and a route it cannot run
// is a usage error before any work.
#include <artmap.h>

#include "tool_fixture.h"

namespace {

class RouteEnv : public ToolTest {};

TEST_F(RouteEnv, EveryRouteTrainsAndTestsTheSameBits) {
    std::string model;
    std::string predictions;
    int routes = 0;
    for (const std::string route : {"plain", "avx2", "avx512"}) {
        try {
            artmap::setRoute(route);
        } catch (const MsgException&) {
            continue;  // not a route of this machine
        }
        artmap::setRoute("fastest");
        const std::string env = "export ARTMAP_ROUTE=" + route;
        for (const char* kind : {"distrib", "fuzzy"}) {
            const std::string name = std::string(kind) + "-" + route;
            const ToolResult trained = runAfter(env, {"train", irisPath(), "-o", name + ".model", "--model", kind,
                                                      "--rhobar", "0.8", "-q"});
            ASSERT_EQ(trained.status, 0) << route << ": " << trained.err;
            const ToolResult tested = runAfter(env, {"test", name + ".model", irisPath(), "--predictions",
                                                     name + ".txt", "--outputs", name + ".csv", "-q"});
            ASSERT_EQ(tested.status, 0) << route << ": " << tested.err;
        }
        const std::string both = read("distrib-" + route + ".model") + read("fuzzy-" + route + ".model");
        const std::string answers = read("distrib-" + route + ".csv") + read("fuzzy-" + route + ".txt");
        if (routes++ == 0) {
            model = both;
            predictions = answers;
        } else {
            EXPECT_EQ(both, model) << route;
            EXPECT_EQ(answers, predictions) << route;
        }
    }
    EXPECT_GE(routes, 1);
    EXPECT_NE(model, "");
}

TEST_F(RouteEnv, ARouteThatCannotRunIsAUsageError) {
    const ToolResult result = runAfter("export ARTMAP_ROUTE=avx9", {"info", "nothing.model"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "artmap: ARTMAP_ROUTE: artmap::setRoute() - no such route; the routes are plain, avx2, avx512 and "
              "fastest (avx9)\n");
}

}  // namespace
