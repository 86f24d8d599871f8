// Whether the tests of the real window may skip when Xvfb or xdotool is
// missing. scripts/test installs both before it runs the tests and says so
// with VEXA_REQUIRE_X_TOOLS=1: there a missing tool is a failure, so that
// the window's tests never quietly drop out of a run.
#pragma once

#include <cstdlib>
#include <string>

namespace vexa_test {

inline bool x_tools_required() {
    const char* v = std::getenv("VEXA_REQUIRE_X_TOOLS");
    return v && *v && std::string(v) != "0";
}

}  // namespace vexa_test

// In a test or its SetUp: fails where the tools are required, else skips.
#define VEXA_SKIP_WITHOUT_X_TOOLS(installed)                                             \
    do {                                                                                 \
        if (!(installed)) {                                                              \
            if (vexa_test::x_tools_required())                                           \
                FAIL() << "Xvfb or xdotool is missing, though the install step has run"; \
            GTEST_SKIP() << "Xvfb or xdotool not installed";                             \
        }                                                                                \
    } while (0)
