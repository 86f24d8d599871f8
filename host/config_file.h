// The configuration file: default options in the command line's own words.
//
//   # a comment (a line whose first non-blank character is #)
//   com1 auto
//   baud1 115200
//   [esp32]
//   baud1 921600
//   script esp32.txt
//
// One option a line, its long name without the dashes, then its value (the
// rest of the line, blanks at either end dropped), or the name alone for an
// option that takes none. The lines before the first [section] hold for
// every start; a section's lines only with --profile NAME, after them.
//
//   config_file_path  $XDG_CONFIG_HOME/vexa/vexa.conf, or ~/.config/vexa/...;
//                     "" when neither variable is set
//   ConfigLine        one option line: where it is, its name and value
//   read_config_file  the lines for a profile ("" for none), in order; false
//                     with "PATH:LINE: message" (or "PATH: message") in error
//                     for a file that cannot be read, a malformed section
//                     line or a profile the file does not have. A file that
//                     is not there holds nothing and is no error, unless a
//                     profile is asked for.
#pragma once

#include <string>
#include <vector>

namespace host {

// The longest file read: far beyond any hand-written one.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

struct ConfigLine {
    int line = 0;
    std::string name;
    std::string value;
};

std::string config_file_path();
bool read_config_file(const std::string& path, const std::string& profile,
                      std::vector<ConfigLine>& lines, std::string& error);

}  // namespace host
