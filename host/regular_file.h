// Files written at a path the user names: only ever a regular file.
//
// A path given on the command line or in a script may name a device, a
// FIFO, a folder or a symbolic link. Writing there would block (a FIFO
// without a reader), replace a device node with a file, or send the bytes
// where a link leads, somewhere the user did not mean (another folder, a
// file created where none was asked for). Every such file is therefore
// created or replaced only when it is absent or a regular file that may be
// written, never through a link and never over a read-only file: the new
// contents go into a fresh file in the same folder (O_EXCL, O_NOFOLLOW),
// renamed over the path at the end, so a reader never sees half a file.
//
//   not_regular_reason  why a path may not be written ("" when it may)
//   replace_regular     write a whole file through a fresh temporary file
//   open_regular_append open a regular file (created when absent) to append
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace host {

// "" when path is absent or a regular file that may be written, else what
// it is: "it is a folder", "it is a symbolic link", "it is read-only" ...
std::string not_regular_reason(const std::string& path);

// Calls write on a new temporary file beside path, then renames it over
// path, keeping the replaced file's permissions. false with a reason when
// path may not be written, the temporary file cannot be made, write returns
// false (it may set reason) or the data cannot be flushed; the temporary
// file is then removed.
bool replace_regular(const std::string& path,
                     const std::function<bool(std::FILE*, std::string&)>& write,
                     std::string& reason);

// A descriptor open for appending to path, created (0666 less the umask)
// when absent; -1 with a reason when it is not a regular file or cannot be
// opened (a link is not followed). Never blocks on a FIFO.
int open_regular_append(const std::string& path, std::string& reason);

}  // namespace host
