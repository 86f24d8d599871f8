/*
 * Parses the text of a line log strictly, so that a malformed record fails instead of being read
 * loosely. read_log cuts a line at its first three spaces, checks the time with time_us and
 * decodes RX and TX bodies through unquote or unhex, chosen by the first character. Other kinds
 * keep the rest of the line as text. log_stream then works on the parsed records, and no state is
 * kept between calls.
 */
#include "tests/bios/log_reader.h"

#include <time.h>

#include <cstdio>
#include <sstream>

namespace vexa_test {

namespace {

// Upper-case digits give -1, so a log that has them does not read back.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "login: \r\n" with its quotes into its bytes.
bool unquote(const std::string& quoted, std::string& out) {
    // The size test comes first because a lone quote would pass as both front and back.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    const std::string s = quoted.substr(1, quoted.size() - 2);
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '\\') {
            // Only printable ASCII stands as it is, a quote never.
            if (c < 0x20 || c >= 0x7F || c == '"') return false;
            out += static_cast<char>(c);
            continue;
        }
        // A body ending in a backslash had its closing quote escaped, so the text never really
        // ended.
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                if (i + 2 >= s.size()) return false;
                const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

// "6c 6f |lo|" into its bytes; the ASCII column must agree with them.
bool unhex(const std::string& s, std::string& out) {
    out.clear();
    std::size_t i = 0;
    // For "6c 6f |lo|" the loop stops at i = 6 with two bytes out, and the size must be 6 + 2 + 2
    // = 10.
    while (i + 2 < s.size() && s[i] != '|') {
        const int hi = hex(s[i]), lo = hex(s[i + 1]);
        if (hi < 0 || lo < 0 || s[i + 2] != ' ') return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    // The column is measured by length, not by looking for bars, since a logged byte may itself be
    // a bar. No bytes at all is "||".
    if (s.size() != i + out.size() + 2 || s[i] != '|' || s.back() != '|') return false;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const unsigned char b = static_cast<unsigned char>(out[k]);
        if (s[i + 1 + k] != (b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.')) return false;
    }
    return true;
}

}  // namespace

// On failure, out keeps the records before the bad line. Empty text succeeds with none, but a
// blank line fails.
bool read_log(const std::string& text, std::vector<LogRecord>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        LogRecord r;
        const std::size_t a = line.find(' ');
        // npos is passed along, because npos + 1 wraps to 0 and would restart the search.
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        const std::size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
        if (c == std::string::npos) {
            error = "line " + std::to_string(n) + " is no record: " + line;
            return false;
        }
        r.time = line.substr(0, a);
        r.port = line.substr(a + 1, b - a - 1);
        r.kind = line.substr(b + 1, c - b - 1);
        const std::string rest = line.substr(c + 1);
        int64_t us;
        bool ok = time_us(r.time, us) && (r.port == "COM1" || r.port == "COM2");
        if (ok && (r.kind == "RX" || r.kind == "TX"))
            ok = rest[0] == '"' ? unquote(rest, r.bytes) : unhex(rest, r.bytes);
        else
            r.bytes = rest;
        if (!ok) {
            error = "line " + std::to_string(n) + " does not read back: " + line;
            return false;
        }
        out.push_back(std::move(r));
    }
    return true;
}

std::string log_stream(const std::vector<LogRecord>& log, const std::string& port,
                       const std::string& kind) {
    std::string out;
    for (const LogRecord& r : log)
        if (r.port == port && r.kind == kind) out += r.bytes;
    return out;
}

bool time_us(const std::string& time, int64_t& us) {
    int y, mo, d, h, mi, s, micro;
    char z;
    // The widths in the format are only maxima; the length of 27 forces every field to be full.
    if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6d%c", &y, &mo, &d, &h, &mi, &s, &micro,
                    &z) == 8 &&
        z == 'Z' && time.size() == 27) {
        tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // timegm takes the fields as UTC, whatever the local time zone.
        us = int64_t{timegm(&t)} * 1000000 + micro;
        return true;
    }
    const char* p = time.c_str();
    if (*p == '+') ++p;
    long long whole = 0;
    int frac = 0, used = 0;
    // Exactly six decimals are required because frac is taken as microseconds: "12.000345" gives
    // 12000345, while "1.5" would count as 5 microseconds and is refused.
    if (std::sscanf(p, "%lld.%6d%n", &whole, &frac, &used) != 2 ||
        static_cast<std::size_t>(used) != std::string(p).size() ||
        std::string(p).size() - std::string(p).find('.') != 7)
        return false;
    us = whole * 1000000 + frac;
    return true;
}

}  // namespace vexa_test
