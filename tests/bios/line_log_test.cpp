// The line log and the lines on the bench, through the BIOS services and
// the script's line verbs, against pseudo-terminal peers: the log read back
// is every byte both ways in order; the modem-line and break verbs make
// exactly the calls they name; expect sees a text split between two reads.
#include "host/bios/line_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/bios/line_control.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/line_verbs.h"
#include "pc/bios.h"
#include "tests/bios/log_reader.h"
#include "tests/bios/peer.h"
#include "tests/files/temp_dir.h"

namespace {

using host::LogFormat;
using host::LogTime;
using host::PortSpec;
using vexa_test::LogRecord;
using vexa_test::Peer;

// Starts the log, then the ports, as host_init does.
void start(const host::Config& config) {
    std::string why;
    ASSERT_TRUE(host::bios::line_log_start(config.log, why)) << why;
    host::bios_init(config);
    host::bios_set_wait_limits(100, 2000);
    host::bios_new_drain();
}

void stop() {
    host::bios_shutdown();
    host::bios::line_log_stop();
    host::bios_set_wait_limits(0, 0);
}

std::vector<LogRecord> read_back(const std::string& path) {
    std::vector<LogRecord> log;
    std::string error;
    EXPECT_TRUE(vexa_test::read_log(vexa_test::read_file(path), log, error)) << error;
    return log;
}

// Polls the status (as the talk loop does) until a byte waits, for a minute
// at most; the BIOS reads the device as it answers.
bool wait_ready(uint16_t port) {
    for (int i = 0; i < 60000; ++i) {
        if (bios_serial_status(port) & 0x100) return true;
        usleep(1000);
    }
    return false;
}

std::string receive(uint16_t port, std::size_t n) {
    std::string got;
    while (got.size() < n) {
        const uint16_t r = bios_serial_receive(port);
        if (r >= 256) break;
        got += static_cast<char>(r);
    }
    return got;
}

std::string every_byte(int rounds, int step) {
    std::string s;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b) s += static_cast<char>((b * step + r) & 0xFF);
    return s;
}

// ---------------------------------------------------------------------------
// The log read back

struct FormatCase {
    LogFormat format;
    LogTime time;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << (c.format == LogFormat::Hex ? "hex" : "text") << ", "
        << (c.time == LogTime::Wall   ? "wall"
            : c.time == LogTime::Mono ? "mono"
                                      : "delta");
}

class LogFormats : public testing::TestWithParam<FormatCase> {};

// Bytes of every value both ways, in rounds of different sizes: the RX and
// TX records, in the order they were made, are the rounds exactly.
TEST_P(LogFormats, EveryByteBothWaysReadsBackInOrder) {
    vexa_test::TempDir dir;
    host::Config config;
    config.com[0] = {PortSpec::Kind::Pty, {}};
    config.com[1] = {PortSpec::Kind::None, {}};
    config.log.file[0] = dir.file("line.log");
    config.log.format = GetParam().format;
    config.log.time = GetParam().time;
    start(config);
    Peer peer = Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);

    std::vector<std::pair<std::string, std::string>> rounds;  // (received, sent)
    for (int r = 0; r < 3; ++r) {
        const std::string in = every_byte(r + 1, 7), out = every_byte(1, 5 + 2 * r);
        ASSERT_TRUE(peer.write_all(std::vector<uint8_t>(in.begin(), in.end())));
        EXPECT_EQ(receive(0, in.size()), in);
        for (char c : out) ASSERT_EQ(bios_serial_send(0, static_cast<uint8_t>(c)) & 0x8000, 0);
        const std::vector<uint8_t> seen = peer.read_exactly(out.size());
        EXPECT_EQ(std::string(seen.begin(), seen.end()), out);
        rounds.emplace_back(in, out);
    }
    stop();

    const std::vector<LogRecord> log = read_back(config.log.file[0]);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind, "OPEN");
    EXPECT_EQ(log.front().bytes.rfind(host::bios_pty_path(0), 0), 0u) << log.front().bytes;
    // The data records merged by direction are the rounds, in order.
    std::vector<std::pair<std::string, std::string>> runs;  // (kind, bytes)
    for (const LogRecord& r : log) {
        EXPECT_EQ(r.port, "COM1");
        if (r.kind != "RX" && r.kind != "TX") continue;
        if (runs.empty() || runs.back().first != r.kind) runs.emplace_back(r.kind, "");
        runs.back().second += r.bytes;
    }
    ASSERT_EQ(runs.size(), 2 * rounds.size());
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        EXPECT_EQ(runs[2 * i], std::make_pair(std::string("RX"), rounds[i].first)) << i;
        EXPECT_EQ(runs[2 * i + 1], std::make_pair(std::string("TX"), rounds[i].second)) << i;
    }
    // Times never go back; a delta is never negative.
    int64_t last = -1;
    for (const LogRecord& r : log) {
        int64_t us = 0;
        ASSERT_TRUE(vexa_test::time_us(r.time, us)) << r.time;
        if (GetParam().time == LogTime::Delta) {
            EXPECT_EQ(r.time[0], '+');
        } else {
            EXPECT_GE(us, last) << r.time;
            last = us;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, LogFormats,
                         testing::Values(FormatCase{LogFormat::Text, LogTime::Mono},
                                         FormatCase{LogFormat::Hex, LogTime::Wall},
                                         FormatCase{LogFormat::Text, LogTime::Delta}));

// The two ports in one file: their records are in the order they happened.
TEST(LineLog, BothPortsInOneFileKeepTheirOrder) {
    vexa_test::TempDir dir;
    host::Config config;
    config.com[0] = {PortSpec::Kind::Pty, {}};
    config.com[1] = {PortSpec::Kind::Loopback, {}};
    config.log.file[0] = config.log.file[1] = dir.file("both.log");
    start(config);
    Peer peer = Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);
    ASSERT_TRUE(peer.write_all(vexa_test::bytes_of("one")));
    EXPECT_EQ(receive(0, 3), "one");
    bios_serial_send(1, 'x');
    ASSERT_TRUE(peer.write_all(vexa_test::bytes_of("two")));
    EXPECT_EQ(receive(0, 3), "two");
    stop();
    std::string seen;
    for (const LogRecord& r : read_back(config.log.file[0]))
        if (r.kind == "RX" || r.kind == "TX") seen += r.port + " " + r.kind + " " + r.bytes + "\n";
    EXPECT_EQ(seen, "COM1 RX one\nCOM2 TX x\nCOM2 RX x\nCOM1 RX two\n");
}

// A byte received with an error ends the RX record before it and is an
// ERROR record of its own, saying what the line reported; the bytes after
// it go on in a new RX record.
TEST(LineLog, AByteWithALineErrorIsARecordOfItsOwn) {
    vexa_test::TempDir dir;
    host::LineLogSetup setup;
    setup.file[0] = dir.file("errors.log");
    std::string why;
    ASSERT_TRUE(host::bios::line_log_start(setup, why)) << why;
    const uint16_t results[] = {
        'o', 'k', (LS_PARITY << 8) | 'x', (LS_FRAMING << 8) | 0xFF, (LS_BREAK | LS_FRAMING) << 8,
        'g', 'o'};
    host::bios::line_read("COM1", results, std::size(results));
    host::bios::line_log_stop();
    std::string seen;
    for (const LogRecord& r : read_back(setup.file[0])) seen += r.kind + " " + r.bytes + "\n";
    EXPECT_EQ(seen,
              "RX ok\nERROR parity \"x\"\nERROR framing \"\\xff\"\nERROR break \"\\x00\"\nRX go\n");
}

// Only a regular file is ever written, never through a symbolic link; one
// that is there is appended to.
TEST(LineLog, OnlyARegularFileIsWritten) {
    vexa_test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    vexa_test::write_file(dir.file("real.log"), "before\n");
    ASSERT_EQ(::symlink(dir.file("real.log").c_str(), dir.file("link.log").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling.log").c_str()), 0);
    struct Case {
        std::string path;
        const char* reason;  // nullptr: taken
    };
    const Case cases[] = {
        {dir.file("folder"), "it is a folder"},
        {dir.file("fifo"), "it is a FIFO"},
        {"/dev/null", "it is a device"},
        {dir.file("link.log"), "it is a symbolic link"},
        {dir.file("dangling.log"), "it is a symbolic link"},
        {dir.file("real.log"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host::LineLogSetup setup;
        setup.file[1] = c.path;
        std::string why;
        const bool taken = host::bios::line_log_start(setup, why);
        EXPECT_EQ(taken, c.reason == nullptr) << why;
        if (c.reason) {
            EXPECT_EQ(why, c.path + ": " + c.reason);
        }
        host::bios::line_log_event(1, "SET test");
        host::bios::line_log_stop();
    }
    const std::string real = vexa_test::read_file(dir.file("real.log"));
    EXPECT_EQ(real.rfind("before\n", 0), 0u) << real;
    EXPECT_NE(real.find(" COM2 SET test\n"), std::string::npos) << real;
    EXPECT_EQ(::access(dir.file("gone").c_str(), F_OK), -1) << "a link was followed";
}

// ---------------------------------------------------------------------------
// Modem lines and break

struct Call {
    unsigned long request;
    int bits;
    bool operator==(const Call&) const = default;
};

std::vector<Call> calls() {
    std::vector<Call> out;
    for (const host::LineCall& c : host::bios_line_calls()) out.push_back({c.request, c.bits});
    return out;
}

void PrintTo(const Call& c, std::ostream* os) {
    const char* name = c.request == TIOCMBIS   ? "TIOCMBIS"
                       : c.request == TIOCMBIC ? "TIOCMBIC"
                       : c.request == TIOCMGET ? "TIOCMGET"
                       : c.request == TIOCSBRK ? "TIOCSBRK"
                       : c.request == TIOCCBRK ? "TIOCCBRK"
                                               : "?";
    *os << name << " " << c.bits;
}

// A verb of the script run as the script runs it: its readiness asked until
// it says yes (a minute at most), then the verb itself.
bool run_verb(const std::string& name, const std::vector<std::string>& args, std::string& error) {
    for (auto& [verb_name, verb] : host::line_verbs()) {
        if (verb_name != name) continue;
        if (verb.check && !verb.check(args, error)) return false;
        for (int i = 0; verb.ready && !verb.ready(args); ++i) {
            if (i > 60000) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return verb.run(args, error);
    }
    error = "no verb " + name;
    return false;
}

// The events of the log, "DTR off" ..., with their monotonic times.
std::vector<std::pair<std::string, int64_t>> line_events(const std::string& path) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const LogRecord& r : read_back(path)) {
        if (r.kind != "DTR" && r.kind != "RTS" && r.kind != "BREAK") continue;
        int64_t us = 0;
        vexa_test::time_us(r.time, us);
        out.emplace_back(r.kind + " " + r.bytes, us);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<std::pair<std::string, int64_t>>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
}

// --dtr1 off at the opening, pulse 0 dtr 100, break 0 250, rts 0 on: the
// calls they name, each read back where it can be, each in the log; the
// pulse and the break hold at least as long as asked.
TEST(ModemLines, EachVerbMakesTheCallsItNamesAndIsLogged) {
    vexa_test::TempDir dir;
    host::bios_record_line_calls(host::LineDriver::Keeps);
    host::Config config;
    config.com[0] = {PortSpec::Kind::Pty, {}};
    config.com[0].dtr = 0;
    config.com[1] = {PortSpec::Kind::None, {}};
    config.log.file[0] = dir.file("lines.log");
    config.log.time = LogTime::Mono;
    start(config);
    const Call get{TIOCMGET, 0};
    EXPECT_EQ(calls(), (std::vector<Call>{{TIOCMBIC, TIOCM_DTR}, get}));

    struct Step {
        std::vector<std::string> words;
        std::vector<Call> calls;
    };
    const Step steps[] = {
        {{"pulse", "0", "dtr", "100"}, {{TIOCMBIC, TIOCM_DTR}, get, {TIOCMBIS, TIOCM_DTR}, get}},
        {{"break", "0", "250"}, {{TIOCSBRK, 0}, {TIOCCBRK, 0}}},
        {{"rts", "0", "off"}, {{TIOCMBIC, TIOCM_RTS}, get}},
        {{"dtr", "0", "on"}, {{TIOCMBIS, TIOCM_DTR}, get}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.words[0]);
        host::bios_record_line_calls(host::LineDriver::Keeps);
        std::string error;
        EXPECT_TRUE(run_verb(s.words[0], {s.words.begin() + 1, s.words.end()}, error)) << error;
        EXPECT_EQ(calls(), s.calls);
    }
    stop();
    const auto events = line_events(config.log.file[0]);
    EXPECT_EQ(texts(events), (std::vector<std::string>{"DTR off", "DTR off", "DTR on", "BREAK on",
                                                       "BREAK off", "RTS off", "DTR on"}));
    ASSERT_EQ(events.size(), 7u);
    EXPECT_GE(events[2].second - events[1].second, 100000) << "the pulse held 100 ms";
    EXPECT_GE(events[4].second - events[3].second, 250000) << "the break held 250 ms";
}

// A driver that does not follow is told in the log; a pseudo-terminal has
// no modem lines (the kernel says so and the script goes on) and takes a
// break without doing anything with it.
TEST(ModemLines, WhatTheDriverAnswersIsLogged) {
    struct Case {
        host::LineDriver driver;
        std::vector<std::string> logged;
        std::vector<int> results;  // of the calls, in order
    };
    const std::string refused = std::string("refused: ") + std::strerror(ENOTTY);
    const Case cases[] = {
        {host::LineDriver::Ignores,
         {"DTR off, reads back on", "BREAK on", "BREAK off"},
         {0, 0, 0, 0}},
        {host::LineDriver::Device, {"DTR off " + refused, "BREAK on", "BREAK off"}, {ENOTTY, 0, 0}},
    };
    for (const Case& c : cases) {
        vexa_test::TempDir dir;
        host::Config config;
        config.com[0] = {PortSpec::Kind::Pty, {}};
        config.com[1] = {PortSpec::Kind::None, {}};
        config.log.file[0] = dir.file("lines.log");
        testing::internal::CaptureStderr();
        start(config);
        host::bios_record_line_calls(c.driver);
        std::string error;
        EXPECT_TRUE(run_verb("dtr", {"0", "off"}, error)) << error;
        EXPECT_TRUE(run_verb("break", {"0", "10"}, error)) << error;
        std::vector<int> results;
        for (const host::LineCall& call : host::bios_line_calls()) results.push_back(call.result);
        stop();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(texts(line_events(config.log.file[0])), c.logged);
        EXPECT_EQ(results, c.results);
    }
    host::bios_record_line_calls(host::LineDriver::Device);
}

TEST(ModemLines, WrongArgumentsAreToldWhenTheScriptIsRead) {
    struct Case {
        const char* verb;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"dtr", {"2", "on"}, "PORT must be 0 (COM1) or 1 (COM2), not '2'"},
        {"rts", {"0", "of"}, "say on or off, not 'of'"},
        {"pulse", {"0", "cts", "100"}, "the line is dtr or rts, not 'cts'"},
        {"break", {"1", "-5"}, "MS '-5' is not a number of milliseconds from 0 to 3600000"},
        {"expect", {"ok", "soon"}, "MS 'soon' is not a number of milliseconds from 0 to 3600000"},
        {"send", {"\\q"}, "unknown escape \\q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        std::string error;
        for (auto& [name, verb] : host::line_verbs())
            if (name == c.verb) {
                EXPECT_FALSE(verb.check(c.args, error));
            }
        EXPECT_EQ(error, c.error);
    }
}

// ---------------------------------------------------------------------------
// expect and send

TEST(LineText, EscapesBecomeTheirBytes) {
    struct Case {
        const char* in;
        std::string out;  // "" with error set: refused
        const char* error;
    };
    const Case cases[] = {
        {"version\\r", "version\r", ""},
        {"a\\tb\\nc\\\\d", "a\tb\nc\\d", ""},
        {"\\x00\\xff\\x1B[", std::string("\0\xff\x1b[", 4), ""},
        {"C:\\DATA", "", "unknown escape \\D"},
        {"\\x4", "", "\\x needs two hex digits"},
        {"end\\", "", "a backslash ends the text (write \\\\ for one)"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        EXPECT_EQ(host::unescape_line_text(c.in, out, error), *c.error == 0) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(error, c.error) << c.in;
    }
}

// A prompt that arrives in two reads is found as soon as its second part is
// read, before the program takes a byte of that part; a text found is not
// found again.
TEST(Expect, APromptSplitOverTwoReadsIsFound) {
    host::bios_watch_received(true);
    host::Config config;
    config.com[0] = {PortSpec::Kind::Pty, {}};
    config.com[1] = {PortSpec::Kind::None, {}};
    start(config);
    Peer peer = Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);
    ASSERT_TRUE(peer.write_all(vexa_test::bytes_of("U-Boot\r\n=")));
    ASSERT_TRUE(wait_ready(0));  // the first part is read
    EXPECT_EQ(host::bios_talking_port(), 0);
    host::bios_expect(0, "=>");
    EXPECT_FALSE(host::bios_expect_found(0));
    EXPECT_EQ(receive(0, 9), "U-Boot\r\n=");  // the program takes it
    ASSERT_TRUE(peer.write_all(vexa_test::bytes_of("> ")));
    ASSERT_TRUE(wait_ready(0));  // the second part is read, not yet taken
    EXPECT_TRUE(host::bios_expect_found(0));
    host::bios_expect_done(0);
    host::bios_expect(0, "=>");
    EXPECT_FALSE(host::bios_expect_found(0)) << "found twice";
    host::bios_expect_done(0);
    EXPECT_EQ(host::bios_received_tail(0), "U-Boot\r\n=> ");
    EXPECT_EQ(receive(0, 2), "> ") << "the program still gets every byte";
    stop();
    host::bios_watch_received(false);
}

// expect and send go to the port the program polls: COM2 when only it is
// asked, COM1 otherwise.
TEST(Expect, TheTalkingPortIsThePortTheProgramPolls) {
    host::Config config;
    config.com[0] = {PortSpec::Kind::Loopback, {}};
    config.com[1] = {PortSpec::Kind::Loopback, {}};
    start(config);
    EXPECT_EQ(host::bios_talking_port(), 0) << "nothing asked yet";
    bios_serial_status(1);
    EXPECT_EQ(host::bios_talking_port(), 1);
    host::bios_new_drain();  // an event wait: COM2 is still the one watched
    EXPECT_EQ(host::bios_talking_port(), 1);
    bios_serial_status(0);
    EXPECT_EQ(host::bios_talking_port(), 0) << "both asked";
    stop();
}

}  // namespace
