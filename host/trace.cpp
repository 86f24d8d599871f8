#include "host/trace.h"

#include <cstdio>
#include <memory>

namespace host {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

struct TraceState {
    bool on = false;
    std::vector<std::string> lines;
    std::unique_ptr<std::FILE, FileCloser> file;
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

void record(std::string line) {
    TraceState& s = state();
    if (s.file) {
        std::fputs(line.c_str(), s.file.get());
        std::fputc('\n', s.file.get());
        std::fflush(s.file.get());
    }
    s.lines.push_back(std::move(line));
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

void trace_start(const std::string& file) {
    TraceState& s = state();
    s.on = true;
    if (!file.empty()) s.file.reset(std::fopen(file.c_str(), "a"));
}

void trace_stop() {
    TraceState& s = state();
    s.on = false;
    s.file.reset();
}

bool trace_on() { return state().on; }

void trace_call(std::string_view name, std::initializer_list<int64_t> args) {
    if (!state().on) return;
    record(head(name, args));
}

void trace_text(std::string_view name, std::initializer_list<int64_t> args, std::string_view text) {
    if (!state().on) return;
    std::string line = head(name, args);
    line += ' ';
    append_quoted(line, text);
    record(std::move(line));
}

const std::vector<std::string>& trace_lines() { return state().lines; }

void trace_clear() { state().lines.clear(); }

std::size_t trace_count(std::string_view name) {
    std::size_t n = 0;
    for (const std::string& line : state().lines) {
        if (line.size() >= name.size() && line.compare(0, name.size(), name) == 0 &&
            (line.size() == name.size() || line[name.size()] == ' '))
            ++n;
    }
    return n;
}

}  // namespace host
