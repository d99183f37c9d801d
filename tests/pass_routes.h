// The pass tests' control of their passes' dispatchers: a route forced on the copy of the
// passes linked into the test, and the rounding modes other than to nearest, under which
// every dispatched route must give the plain loop's bits in that mode.
#ifndef ARTMAP_TESTS_PASS_ROUTES_H
#define ARTMAP_TESTS_PASS_ROUTES_H

#include "dynamics/passes/processor.h"

#include <cfenv>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The route of the passes linked into the test, forced for a scope; the fastest again after it.
class PassRouteInForce {
public:
    explicit PassRouteInForce(const std::string& name) {
        artmap_dynamics::routeInForce = artmap_dynamics::routeNamed(name);
    }
    ~PassRouteInForce() { artmap_dynamics::routeInForce = artmap_dynamics::kFastestRoute; }
    PassRouteInForce(const PassRouteInForce&) = delete;
    PassRouteInForce& operator=(const PassRouteInForce&) = delete;
};

// A rounding mode for a scope, the one before it again afterwards.
class RoundingInForce {
public:
    explicit RoundingInForce(int mode) : saved(std::fegetround()) { std::fesetround(mode); }
    ~RoundingInForce() { std::fesetround(saved); }
    RoundingInForce(const RoundingInForce&) = delete;
    RoundingInForce& operator=(const RoundingInForce&) = delete;

private:
    int saved;
};

// Runs check(where) with each of the routes forced on the dispatchers, under each rounding
// mode other than to nearest; check runs the dispatched pass and the plain loop and compares
// them. where names the route and the mode for a failure.
template <class Route, class Check>
void underEveryDirectedRounding(const std::vector<Route>& routes, Check check) {
    const struct {
        int mode;
        const char* name;
    } modes[] = {{FE_UPWARD, "upward"}, {FE_DOWNWARD, "downward"}, {FE_TOWARDZERO, "toward zero"}};
    for (const auto& mode : modes) {
        for (const Route& route : routes) {
            const PassRouteInForce forced(route.name);
            const RoundingInForce rounding(mode.mode);
            check(std::string(route.name) + " rounding " + mode.name);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

#endif  // ARTMAP_TESTS_PASS_ROUTES_H
