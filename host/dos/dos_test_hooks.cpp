// Built into the tests' hook library only, never into the vexa binary.
#include "host/dos/dos_test_hooks.h"

#include <algorithm>

#include "host/dos/failure_limits.h"

namespace host {
namespace {

struct FailureLimit {
    bool on = false;
    std::size_t left = 0;  // bytes that still go through
    int error = 0;         // the host's errno after them
};

struct FailureLimits {
    FailureLimit write;
    FailureLimit read;
};

FailureLimits limits;

FailureLimit& limit_of(bool write) { return write ? limits.write : limits.read; }

}  // namespace

namespace dos {

std::size_t test_room(bool write, std::size_t ask, int& error) {
    const FailureLimit& limit = limit_of(write);
    if (!limit.on) return ask;
    if (limit.left == 0) error = limit.error;
    return std::min(ask, limit.left);
}

void test_used(bool write, std::size_t n) {
    FailureLimit& limit = limit_of(write);
    if (limit.on) limit.left -= std::min(n, limit.left);
}

}  // namespace dos

namespace dos_test {

void limit_writes(std::size_t room, int host_errno) { limits.write = {true, room, host_errno}; }

void limit_reads(std::size_t bytes, int host_errno) { limits.read = {true, bytes, host_errno}; }

void clear_limits() { limits = {}; }

}  // namespace dos_test
}  // namespace host
