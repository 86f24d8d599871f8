// Files written at a path the user names: only ever a regular file.
//
// A path given on the command line or in a script may name a device, a
// FIFO, a folder or a symbolic link to one of them. Writing there would
// block (a FIFO without a reader), replace a device node with a file, or
// send the bytes somewhere the user did not mean. Every such file is
// therefore created or replaced only when it is absent or a regular file:
// the new contents go into a fresh file in the same folder, renamed over
// the path at the end, so a reader never sees half a file either.
//
//   not_regular_reason  why a path may not be written ("" when it may)
//   replace_regular     write a whole file through a fresh temporary file
//   open_regular_append open a regular file (created when absent) to append;
//                       with Links::Refuse never through a symbolic link
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace host {

// "" when path is absent or a regular file (through symbolic links), else
// what it is: "it is a folder", "it is a device", "it is a FIFO" ...
std::string not_regular_reason(const std::string& path);

// Calls write on a new temporary file beside path, then renames it over
// path. false with a reason when path may not be written, the temporary
// file cannot be made, write returns false (it may set reason) or the data
// cannot be flushed; the temporary file is then removed.
bool replace_regular(const std::string& path,
                     const std::function<bool(std::FILE*, std::string&)>& write,
                     std::string& reason);

// A descriptor open for appending to path, created (0666 less the umask)
// when absent; -1 with a reason when it is not a regular file or cannot be
// opened. Never blocks on a FIFO. With Links::Refuse a symbolic link at
// path is refused rather than followed (O_NOFOLLOW), for a file that keeps
// growing while another program may change what the path names.
enum class Links { Follow, Refuse };
int open_regular_append(const std::string& path, std::string& reason, Links links = Links::Follow);

}  // namespace host
