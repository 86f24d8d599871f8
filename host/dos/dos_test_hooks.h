// Failures on demand, for tests of what the program does when the disk
// fails under it (a full disk, a stick pulled out). They are built into the
// tests' hook library only, never into the vexa binary; without them every
// call goes to the file system.
//
//   limit_writes   writes reach the file for `room` more bytes, then every
//                  write fails with `host_errno` (ENOSPC: a short count, as
//                  DOS reports a full disk)
//   limit_reads    reads deliver `bytes` more bytes, then fail with `host_errno`
//   clear_limits   back to the plain file system
#pragma once

#include <cerrno>
#include <cstddef>

namespace host::dos_test {

void limit_writes(std::size_t room, int host_errno = ENOSPC);
void limit_reads(std::size_t bytes, int host_errno = EIO);
void clear_limits();

}  // namespace host::dos_test
