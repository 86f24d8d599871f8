// Inside the host's DOS: the limits that let a test make reads and writes
// fail as a full disk or a pulled stick would. They are off in the running
// program; only the tests' hooks (dos_test_hooks.h) turn them on.
#pragma once

#include <cstddef>

namespace host::dos {

struct FailureLimit {
    bool on = false;
    std::size_t left = 0;  // bytes that still go through
    int error = 0;         // the host's errno after them
};

struct FailureLimits {
    FailureLimit write;
    FailureLimit read;
};

FailureLimits& failure_limits();

}  // namespace host::dos
