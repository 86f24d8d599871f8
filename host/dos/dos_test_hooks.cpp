// Built into the tests' hook library only, never into the vexa binary.
#include "host/dos/dos_test_hooks.h"

#include "host/dos/failure_limits.h"

namespace host::dos_test {

void limit_writes(std::size_t room, int host_errno) {
    dos::failure_limits().write = {true, room, host_errno};
}

void limit_reads(std::size_t bytes, int host_errno) {
    dos::failure_limits().read = {true, bytes, host_errno};
}

void clear_limits() { dos::failure_limits() = {}; }

}  // namespace host::dos_test
