/*
 * Turns the bytes and events of two serial ports into timed text lines appended to files.
 * line_log_start opens the files and maps each port to a sink; data and events then pass through
 * emit, which builds the whole line in one shared buffer and hands it to write_record. While a
 * LogBatch is alive, data is gathered instead and comes out as one record per direction when the
 * batch ends, the port changes or an event arrives. All of it works on one unlocked global state.
 */
#include "host/bios/line_log.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/quote.h"
#include "host/regular_file.h"

namespace host::bios {

namespace {

// One file written to; both ports may share it.
struct Sink {
    int fd = -1;
    std::string path;
    // Kept per file, not per port: when both ports share a file, a delta counts from the last
    // record of either. -1 means no record yet.
    int64_t last_us = -1;  // the monotonic time of the previous record, for delta
};

struct LogState {
    std::vector<Sink> sinks;
    // Indexes into sinks, -1 for a port not logged. An index stays good when the vector grows,
    // where a pointer might not.
    int sink_of[2] = {-1, -1};
    LogTime time = LogTime::Wall;
    LogFormat format = LogFormat::Text;
    int batching = 0;      // LogBatch objects alive
    int batch_port = -1;   // the port whose bytes are gathered
    std::string batch[2];  // and its bytes: sent, received (a loopback's)
    std::string record;    // reused for every record
};

LogState state;

const char* port_name(int port) { return port == 0 ? "COM1" : "COM2"; }

int64_t clock_us(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void append_time(std::string& out, Sink& sink) {
    char text[48];
    const int64_t mono = clock_us(CLOCK_MONOTONIC);
    switch (state.time) {
        case LogTime::Wall: {
            const int64_t wall = clock_us(CLOCK_REALTIME);
            const time_t seconds = static_cast<time_t>(wall / 1000000);
            tm utc{};
            gmtime_r(&seconds, &utc);
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ",
                          utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                          utc.tm_sec, static_cast<int>(wall % 1000000));
            break;
        }
        case LogTime::Mono:
            std::snprintf(text, sizeof text, "%lld.%06d", static_cast<long long>(mono / 1000000),
                          static_cast<int>(mono % 1000000));
            break;
        case LogTime::Delta: {
            // The first record of a file shows +0.000000; one made 1500000 microseconds after the
            // last shows +1.500000. The monotonic clock keeps the difference free of changes to
            // the wall clock.
            const int64_t d = sink.last_us < 0 ? 0 : mono - sink.last_us;
            std::snprintf(text, sizeof text, "+%lld.%06d", static_cast<long long>(d / 1000000),
                          static_cast<int>(d % 1000000));
            break;
        }
    }
    sink.last_us = mono;
    out += text;
}

// The whole record, or the file is given up: told once, and the ports run on.
void write_record(Sink& sink, const std::string& record) {
    const char* p = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        const ssize_t n = ::write(sink.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            const int err = n < 0 ? errno : ENOSPC;
            std::fprintf(stderr, "vexa: the line log %s could not be written (%s); it ends there\n",
                         shown_path(sink.path).c_str(), std::strerror(err));
            std::fflush(stderr);
            ::close(sink.fd);
            // From here sink_for gives null for each port mapped to this sink, so later records
            // are dropped without another message.
            sink.fd = -1;
            return;
        }
        // A write may take only part of the record; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

Sink* sink_for(int port) {
    if (port < 0 || port > 1 || state.sink_of[port] < 0) return nullptr;
    Sink& sink = state.sinks[static_cast<std::size_t>(state.sink_of[port])];
    return sink.fd >= 0 ? &sink : nullptr;
}

// "TIME PORT " and then what the caller adds, a line end, one write.
template <typename Body>
void emit(int port, Body body) {
    Sink* sink = sink_for(port);
    if (!sink) return;
    std::string& r = state.record;
    r.clear();
    // The time is taken as the record is built, so gathered bytes carry the time of their flush,
    // not of their arrival.
    append_time(r, *sink);
    r += ' ';
    r += port_name(port);
    r += ' ';
    body(r);
    r += '\n';
    write_record(*sink, r);
}

void emit_data(int port, bool sent, const uint8_t* bytes, std::size_t n) {
    emit(port, [&](std::string& r) {
        r += sent ? "TX " : "RX ";
        if (state.format == LogFormat::Hex)
            log_hex(r, bytes, n);
        else
            log_escaped(r, bytes, n);
    });
}

void flush_batch() {
    if (state.batch_port < 0) return;
    const int port = state.batch_port;
    // Sent bytes go out before received ones, however the chunks were interleaved, so a loopback
    // shows the cause before its echo.
    state.batch_port = -1;
    for (int sent = 1; sent >= 0; --sent) {
        const std::string bytes = std::move(state.batch[sent]);
        // A moved-from string has no promised content, so it is emptied before the next batch
        // appends to it.
        state.batch[sent].clear();
        if (!bytes.empty())
            emit_data(port, sent, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace

void log_escaped(std::string& out, const uint8_t* bytes, std::size_t n) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                // Bytes from 0x7F up are escaped too, so the record stays plain ASCII on one line:
                // ESC, 0x1B, becomes \x1b.
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
        }
    }
    out += '"';
}

// The bytes 0x41 0x0D give "41 0d |A.|": the hex pairs first, then the text with a dot for what
// cannot be printed.
void log_hex(std::string& out, const uint8_t* bytes, std::size_t n) {
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
        out += ' ';
    }
    out += '|';
    for (std::size_t i = 0; i < n; ++i)
        out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    out += '|';
}

bool line_log_start(const LineLogSetup& setup, std::string& reason) {
    // Stopping comes before the new settings are stored, so bytes still gathered go to the old
    // files in the old format.
    line_log_stop();
    state.time = setup.time;
    state.format = setup.format;
    for (int port = 0; port < 2; ++port) {
        const std::string& path = setup.file[port];
        if (path.empty()) continue;
        std::string why;
        const int fd = open_regular_append(path, why);
        if (fd < 0) {
            reason = shown_path(path) + ": " + why;
            // A failure on the second port also closes the file opened for the first: either all
            // the files asked for are open or none is.
            line_log_stop();
            return false;
        }
        // Both ports in one file share its descriptor, so their records
        // keep the order they were made in.
        struct stat mine {};
        ::fstat(fd, &mine);
        int found = -1;
        for (std::size_t i = 0; i < state.sinks.size(); ++i) {
            struct stat other {};
            if (::fstat(state.sinks[i].fd, &other) == 0 && other.st_dev == mine.st_dev &&
                other.st_ino == mine.st_ino)
                found = static_cast<int>(i);
        }
        // The match is by device and inode, so two different paths to one file still share a sink.
        if (found >= 0) {
            ::close(fd);
        } else {
            found = static_cast<int>(state.sinks.size());
            state.sinks.push_back(Sink{fd, path, -1});
        }
        state.sink_of[port] = found;
    }
    return true;
}

void line_log_stop() {
    // The flush has to come first, while the descriptors are open and the ports still mapped.
    flush_batch();
    for (Sink& sink : state.sinks)
        if (sink.fd >= 0) ::close(sink.fd);
    state.sinks.clear();
    state.sink_of[0] = state.sink_of[1] = -1;
}

bool line_log_on(int port) { return sink_for(port) != nullptr; }

void line_log_data(int port, bool sent, const uint8_t* bytes, std::size_t n) {
    if (n == 0 || !sink_for(port)) return;
    if (state.batching > 0) {
        // A batch holds one port's bytes at a time; data for the other port writes out what was
        // gathered.
        if (state.batch_port != port) flush_batch();
        state.batch_port = port;
        state.batch[sent ? 1 : 0].append(reinterpret_cast<const char*>(bytes), n);
        return;
    }
    flush_batch();
    emit_data(port, sent, bytes, n);
}

void line_log_event(int port, std::string_view what) {
    if (!sink_for(port)) return;
    // Gathered bytes came before the event, so they are written first, even inside a batch.
    flush_batch();
    emit(port, [&](std::string& r) { r += what; });
}

LogBatch::LogBatch() { ++state.batching; }

LogBatch::~LogBatch() {
    // Batches may nest; only the end of the outermost one writes.
    if (--state.batching == 0) flush_batch();
}

}  // namespace host::bios
