#include "host/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/quote.h"
#include "host/regular_file.h"

namespace host {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Asked on every served call, so it is a plain flag rather than a field of
// the state below, which is built on first use.
constinit bool recording = false;

struct TraceState {
    bool in_memory = true;  // off for a file alone: a long run must not grow without end
    std::vector<std::string> lines;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::string path;
    std::string error;  // why the file could not be opened or written
};

TraceState& state() {
    static TraceState s;
    return s;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// A file that stops taking lines is told once and then left alone, rather
// than the run going on as if it were recorded.
bool write_line(const std::string& line) {
    TraceState& s = state();
    std::FILE* f = s.file.get();
    if (std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF && std::fflush(f) == 0)
        return true;
    s.error = std::strerror(errno);
    std::fprintf(stderr, "vexa: cannot write the trace %s: %s; tracing to it has stopped\n",
                 shown_path(s.path).c_str(), s.error.c_str());
    s.file.reset();
    return false;
}

void record(std::string line) {
    TraceState& s = state();
    if (s.file) write_line(line);
    if (s.in_memory) s.lines.push_back(std::move(line));
}

std::string head(std::string_view name, std::initializer_list<int64_t> args) {
    std::string line(name);
    for (int64_t a : args) {
        line += ' ';
        line += std::to_string(a);
    }
    return line;
}

}  // namespace

bool trace_start(const std::string& file, bool in_memory) {
    TraceState& s = state();
    recording = true;
    s.in_memory = in_memory || file.empty();
    s.file.reset();
    s.path = file;
    s.error.clear();
    if (file.empty()) return true;
    int fd = open_regular_append(file, s.error);
    if (fd < 0) return false;
    s.file.reset(::fdopen(fd, "a"));
    if (!s.file) {
        s.error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // A first line at once, so a file that takes nothing (a full disk) is
    // known now and not after a run that recorded nothing.
    if (!write_line("trace_start")) return false;
    return true;
}

const std::string& trace_error() { return state().error; }

void trace_stop() {
    TraceState& s = state();
    recording = false;
    s.file.reset();
}

bool trace_on() { return recording; }

void trace_call(std::string_view name, std::initializer_list<int64_t> args) {
    if (!recording) return;
    record(head(name, args));
}

void trace_text(std::string_view name, std::initializer_list<int64_t> args, std::string_view text) {
    if (!recording) return;
    std::string line = head(name, args);
    line += ' ';
    append_quoted(line, text);
    record(std::move(line));
}

std::vector<std::string>& trace_memory() { return state().lines; }

}  // namespace host
