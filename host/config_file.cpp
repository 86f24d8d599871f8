/*
 * Finds the per-user configuration file and turns it into an ordered list of options for one
 * profile. The file is first read whole into memory under a size cap, then split into lines, so a
 * read error is reported before any line is parsed. Parsing carries one piece of state, the
 * current section, which decides whether an option line is kept. Failures come back as false with
 * a message, and the descriptor is closed before the text is parsed.
 */
#include "host/config_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/quote.h"

namespace host {

namespace {

// The carriage return counts as a blank, so a file with CRLF line ends parses like one with LF. An
// all-blank string returns early because substr would throw on npos.
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The whole file, or false with why not. Only a regular file is read, so a
// FIFO or a device put in its place cannot hold the start up.
bool read_whole(const std::string& path, std::string& text, std::string& why, bool& absent) {
    absent = false;
    // O_NONBLOCK lets the open of a FIFO with no writer return at once; the type is then checked
    // on the open descriptor, so the file tested is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        absent = errno == ENOENT;
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        ok = false;
    } else if (static_cast<std::size_t>(st.st_size) > kMaxConfigBytes) {
        why = "it is longer than 1 MiB";
        ok = false;
    }
    char buffer[4096];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
        }
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, since the file can grow after fstat gave its size.
        if (text.size() > kMaxConfigBytes) {
            why = "it is longer than 1 MiB";
            ok = false;
        }
    }
    close(fd);
    return ok;
}

}  // namespace

std::string config_file_path() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory
    // specification says.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vexa/vexa.conf";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/vexa/vexa.conf";
    return {};
}

bool read_config_file(const std::string& path, const std::string& profile,
                      std::vector<ConfigLine>& lines, std::string& error) {
    lines.clear();
    const std::string where = shown_path(path);
    std::string text, why;
    bool absent = false;
    if (!read_whole(path, text, why, absent)) {
        if (absent && profile.empty()) return true;
        error = absent ? "there is no configuration file " + where + " to hold profile " +
                             quoted(profile)
                       : where + ": cannot read the configuration file: " + why;
        return false;
    }
    std::istringstream in(text);
    std::string raw, section;
    bool found = profile.empty();
    std::vector<std::string> sections;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // "[ esp32 ]" gives "esp32"; "[]" is too short and gives an empty name, which is
            // refused below.
            section = line.size() > 2 && line.back() == ']'
                          ? trimmed(line.substr(1, line.size() - 2))
                          : std::string();
            if (section.empty() || section.find_first_of("[] \t") != std::string::npos) {
                error = where + ":" + std::to_string(number) + ": " + quoted(line) +
                        " is no section line: a section is a name in brackets, such as [esp32]";
                return false;
            }
            sections.push_back(section);
            if (section == profile) found = true;
            continue;
        }
        // Section lines were checked above, so a malformed one is an error even after a skipped
        // section. With no profile, every named section is skipped.
        if (!section.empty() && section != profile) continue;
        // For "baud1 115200" blank is 5: the name is "baud1" and the value "115200".
        const std::size_t blank = line.find_first_of(" \t");
        ConfigLine option;
        option.line = number;
        option.name = line.substr(0, blank);
        if (blank != std::string::npos) option.value = trimmed(line.substr(blank));
        lines.push_back(std::move(option));
    }
    // Here lines may already hold the options from before the first section, although the result
    // is false.
    if (!found) {
        std::string known;
        // The search includes the quote marks, so "esp" is not taken as listed because 'esp32' is.
        for (const std::string& s : sections)
            if (known.find("'" + s + "'") == std::string::npos)
                known += (known.empty() ? "" : ", ") + quoted(s);
        error = where + ": there is no profile " + quoted(profile) +
                (known.empty() ? std::string(" (the file has none)") : "; it has " + known);
        return false;
    }
    return true;
}

}  // namespace host
