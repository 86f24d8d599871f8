// From DOS paths to host paths, and from host errors to DOS error codes.
//
// Drive C: is the host's root directory and its current directory is the
// process's working directory, so "C:FILE.TXT" is ./FILE.TXT and
// "C:\DATA\X.TXT" is /DATA/X.TXT. A path without a drive is on the current
// drive, C:. Other drives are not ready. Both slashes separate directories;
// every other byte is kept as it is, case included.
//
//   map_dos_path      the host path of a DOS path, or the DOS error of it
//   dos_error_of      the DOS error code for a host errno (ENOENT gives 2;
//                     whether a directory part is missing is the caller's)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::dos {

struct HostPath {
    int16_t error = 0;  // 0, or the (positive) DOS error code; path is then empty
    std::string path;   // starts with "/" (from the root) or "./" (from the current directory)
};

// Longest host path handed to the file system, NUL excluded.
constexpr std::size_t kMaxHostPath = 4095;

// The text ends at its first NUL, as a DOS path does.
HostPath map_dos_path(std::string_view dos_path);

int16_t dos_error_of(int host_errno);

}  // namespace host::dos
