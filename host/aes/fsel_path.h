// Inside the host's AES: the file selector's view of the host's files.
//
// Drive C: is the host's root directory and its current directory is the
// process's working directory: "C:*.*" is the working directory,
// "C:SUB\*.TXT" a folder below it, "C:\DATA\*.*" is /DATA. Other drives
// are not ready. The selector works on a Place (a host folder and a
// wildcard) and writes it back as a directory line, relative to the
// working directory where it can be, always with the drive letter.
//
//   parse_dir_line    a directory line as a Place, or why it names none
//   format_dir_line   a Place as a directory line, if DOS can name it
//   dos_name_ok       whether a host name can travel in a DOS path
//   wildcard_match    * and ?, case-insensitively, "*.*" matching names
//                     without a dot as DOS does
//   list_folder       folders (all of them) and the files that match,
//                     each group sorted by name
//   child_place / parent_place   one folder down or up
//   fsel_preview      draws the selector as fsel_input would open it on
//                     two buffers, without running it, and returns what
//                     it offers to be clicked (for tests): it runs the
//                     selector's own drawing, so it stays beside it, and
//                     the vexa link (--gc-sections) leaves it out
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/aes/internal.h"

namespace host::aes::fsel {

// Longest text either of the selector's 80-byte buffers takes.
constexpr std::size_t kBufferChars = 79;

struct Place {
    char drive = 'C';
    std::string host_dir;  // absolute and normalised: "/" or "/a/b"
    std::string pattern = "*.*";
};

struct ParsedLine {
    Place place;
    std::string error;  // empty when the line names a folder of drive C:
};

// cwd: the working directory, absolute. A last part without wildcard that
// names an existing folder is that folder with "*.*"; otherwise it is the
// wildcard. ".." and "." are resolved by name.
ParsedLine parse_dir_line(std::string_view line, const std::string& cwd);

std::optional<std::string> format_dir_line(const Place& place, const std::string& cwd);

bool dos_name_ok(std::string_view name);
bool wildcard_match(std::string_view pattern, std::string_view name);

struct Entry {
    std::string name;
    bool folder = false;
};

struct Listing {
    int error = 0;               // errno of a folder that cannot be read
    std::vector<Entry> entries;  // folders first, then files
    bool truncated = false;      // more names than the selector keeps
};

// Names starting with '.' (hidden on the host), names DOS cannot carry,
// and things that are neither folders nor regular files are left out.
Listing list_folder(const std::string& host_dir, std::string_view pattern);

Place child_place(const Place& place, const std::string& name);
Place parent_place(const Place& place);

std::vector<ScriptTarget> fsel_preview(const char* path, const char* name);

}  // namespace host::aes::fsel
