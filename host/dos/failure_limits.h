// Inside the host's DOS: where a test makes reads and writes fail as a full
// disk or a pulled stick would. The two functions are defined only in the
// tests' hook library (dos_test_hooks.cpp, limit_writes and limit_reads);
// they are weak here, so in the vexa binary nothing defines them, their
// addresses are null, and every read and write goes to the file system
// with no test code or state in the way.
#pragma once

#include <cstddef>

namespace host::dos {

// How many of ask bytes a read (write false) or write may move now: ask,
// fewer, or 0 with error set to the host's errno the call fails with.
[[gnu::weak]] std::size_t test_room(bool write, std::size_t ask, int& error);
// n bytes went through.
[[gnu::weak]] void test_used(bool write, std::size_t n);

}  // namespace host::dos
