// A test's own copy of a running program's pseudo-terminal master, so that
// the line outlives the program and what it did not read stays readable.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/e2e/harness.h"

// In a test's body: declares `const int var`, the copy of pid's master
// (non-blocking when asked); skips the test where the system lets no
// process copy another's descriptor, and fails it when there is no copy.
#define E2E_COPY_MASTER(var, pid, nonblocking)                                        \
    const int var = ::e2e::copy_master((pid), (nonblocking));                         \
    if (var < 0 && (errno == ENOSYS || errno == EPERM))                               \
        GTEST_SKIP() << "this system lets no test copy another process's descriptor"; \
    ASSERT_GE(var, 0) << "no copy of the master: " << std::strerror(errno)
