/*
 * Turns script lines into actions on the serial ports: waiting for text, sending text, setting a
 * modem line, or holding a line in one state for a time. Each verb is a ScriptVerb of callbacks:
 * check parses the arguments, ready starts a wait on its first call and then tells whether it is
 * over, and run ends it and gives the verdict. The waits pass their state from ready to run in the
 * one hold record, so they cannot overlap. finish_line_verbs must run before the ports shut down,
 * since it may still have to set a line back.
 */
#include "host/line_verbs.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/bios/line_control.h"
#include "host/bios/line_log.h"
#include "host/display/display.h"
#include "pc/bios.h"

namespace host {

namespace {

using Args = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Arguments

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a character that is no hex digit; unescape_line_text uses the same value for a
    // digit that is missing.
    return -1;
}

// At most eight characters are taken, so v stays below 100000000 and cannot overflow before the
// range check. "3600000" passes, "3600001" is over the limit, and "0003600000" is refused for its
// length. ms is written only on success, which lets a caller keep a default in it.
bool parse_ms(const std::string& text, int& ms, std::string& error) {
    long v = 0;
    bool ok = !text.empty() && text.size() <= 8;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) v = v * 10 + (c - '0');
    }
    if (!ok || v > kLineVerbMaxMs) {
        error = "MS '" + text + "' is not a number of milliseconds from 0 to " +
                std::to_string(kLineVerbMaxMs);
        return false;
    }
    ms = static_cast<int>(v);
    return true;
}

bool parse_port(const std::string& text, int& port, std::string& error) {
    if (text == "0" || text == "1") {
        port = text[0] - '0';
        return true;
    }
    error = "PORT must be 0 (COM1) or 1 (COM2), not '" + text + "'";
    return false;
}

bool parse_on_off(const std::string& text, bool& on, std::string& error) {
    if (text == "on" || text == "off") {
        on = text == "on";
        return true;
    }
    error = "say on or off, not '" + text + "'";
    return false;
}

// Break is a LineRequest::Line too but is no word here: it has its own verb, held the other way
// round.
bool parse_modem_line(const std::string& text, LineRequest::Line& line, std::string& error) {
    if (text == "dtr" || text == "rts") {
        line = text == "dtr" ? LineRequest::Line::Dtr : LineRequest::Line::Rts;
        return true;
    }
    error = "the line is dtr or rts, not '" + text + "'";
    return false;
}

std::string com_name(int port) { return "COM" + std::to_string(port + 1); }

std::string escaped(const std::string& bytes) {
    std::string out;
    bios::log_escaped(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return out;
}

// One line action: what the device answered, told as an error unless the
// line simply has no such control (a pseudo-terminal), which is logged and
// told once, so one script serves a board and a pseudo-terminal alike.
bool act(int port, LineRequest request, std::string& error) {
    // ENOTTY counts as success, so a pulse on a pseudo-terminal still holds for its full time and
    // the script keeps its timing.
    const int err = bios_line_control(port, request);
    if (err == 0 || err == ENOTTY) return true;
    error = com_name(port) + " refused " + line_name(request.line) + (request.on ? " on" : " off") +
            ": " + std::strerror(err);
    return false;
}

// ---------------------------------------------------------------------------
// The waits: one script line at a time holds, so one record serves them all.
// It starts when the line's first readiness check comes and ends with its run.

using Clock = std::chrono::steady_clock;

struct Hold {
    bool active = false;
    Clock::time_point since{};
    int port = 0;
    int ms = 0;
    LineRequest::Line line = LineRequest::Line::Dtr;  // pulse and break: what to end
    bool to_end = false;                              // set: run (or a quit) sets it back
    std::string error;                                // the start went wrong
};

// ready and run receive nothing but the script's arguments, so the start time, the port and a
// failed start travel between them here.
Hold hold;

// With 0 ms this is true at once, so an expect of 0 ms looks a single time and does not wait.
bool held_long_enough() { return Clock::now() - hold.since >= std::chrono::milliseconds(hold.ms); }

// The time counts from now: a line set before it has been set that long
// when the hold ends.
void start_hold(int port, int ms) {
    // The whole record is reset first, so nothing of an earlier wait remains. A caller that needs
    // line, to_end or error must set them after this call.
    hold = Hold{};
    hold.active = true;
    hold.since = Clock::now();
    hold.port = port;
    hold.ms = ms;
}

// ---------------------------------------------------------------------------
// expect, send

struct ExpectArgs {
    std::string text;
    int ms = kExpectDefaultMs;
};

bool parse_expect(const Args& args, ExpectArgs& e, std::string& error) {
    if (!unescape_line_text(args[0], e.text, error)) return false;
    return args.size() < 2 || parse_ms(args[1], e.ms, error);
}

bool expect_ready(const Args& args) {
    // The first call opens the wait and fixes the port in hold: if the talking port changes later,
    // the wait stays on the one it began with. The verb's check does the same parse and reports
    // its error, so only the values matter here.
    if (!hold.active) {
        ExpectArgs e;
        std::string error;
        parse_expect(args, e, error);
        start_hold(bios_talking_port(), e.ms);
        bios_expect(hold.port, e.text);
    }
    return bios_expect_found(hold.port) || held_long_enough();
}

bool expect_run(const Args& args, std::string& error) {
    ExpectArgs e;
    parse_expect(args, e, error);
    const int port = hold.port;
    // Asked afresh rather than inferred from the end of the wait: ready also turns true when the
    // time is up, and text found by now still counts as a success.
    const bool found = bios_expect_found(port);
    bios_expect_done(port);
    hold = Hold{};
    if (found) return true;
    error = "expect: " + escaped(e.text) + " did not come on " + com_name(port) + " within " +
            std::to_string(e.ms) +
            " ms; the last bytes received: " + escaped(bios_received_tail(port));
    request_quit(kExpectFailedStatus);  // the first reason given is the status
    return false;
}

bool send_run(const Args& args, std::string& error) {
    std::string text;
    if (!unescape_line_text(args[0], text, error)) return false;
    const int port = bios_talking_port();
    bios::LogBatch one_record;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to uint8_t keeps bytes from 0x80 up from turning negative where char is signed.
        const uint16_t r =
            bios_serial_send(static_cast<uint16_t>(port), static_cast<uint8_t>(text[i]));
        // The BIOS returns the line status in the high byte, hence the shift. i counts the bytes
        // accepted before this one: if the third byte of "AT\r" times out, the message says 2 of
        // 3.
        if (r & (LS_TIMEOUT << 8)) {
            error = "send: " + com_name(port) + " took " + std::to_string(i) + " of " +
                    std::to_string(text.size()) + " bytes; the line did not take the rest";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// dtr, rts, pulse, break

bool check_set(const Args& args, std::string& error) {
    int port;
    bool on;
    return parse_port(args[0], port, error) && parse_on_off(args[1], on, error);
}

ScriptVerb set_verb(LineRequest::Line line) {
    ScriptVerb verb;
    verb.min_args = verb.max_args = 2;
    verb.check = check_set;
    // line is captured by value because the callback outlives this call.
    verb.run = [line](const Args& args, std::string& error) {
        int port = 0;
        bool on = false;
        if (!parse_port(args[0], port, error) || !parse_on_off(args[1], on, error)) return false;
        return act(port, {line, on}, error);
    };
    return verb;
}

// pulse PORT LINE MS and break PORT MS: the line is set when the wait
// starts and set back when it has held long enough.
struct TimedArgs {
    int port = 0;
    LineRequest::Line line = LineRequest::Line::Break;
    int ms = 0;
};

bool parse_pulse(const Args& args, TimedArgs& t, std::string& error) {
    return parse_port(args[0], t.port, error) && parse_modem_line(args[1], t.line, error) &&
           parse_ms(args[2], t.ms, error);
}

bool parse_break(const Args& args, TimedArgs& t, std::string& error) {
    // The break verb has no LINE argument, so the line is set here and MS is the second argument,
    // not the third as for pulse.
    t.line = LineRequest::Line::Break;
    return parse_port(args[0], t.port, error) && parse_ms(args[1], t.ms, error);
}

using TimedParser = bool (*)(const Args&, TimedArgs&, std::string&);

// A pulse drops its line (on false) and raises it again; a break is the
// other way round.
bool held_state(LineRequest::Line line) { return line == LineRequest::Line::Break; }

ScriptVerb timed_verb(int args, TimedParser parse) {
    ScriptVerb verb;
    verb.min_args = verb.max_args = args;
    // One second more than the longest hold, 3601000 against 3600000 ms, so that the hold's own
    // time ends the wait and not the script's limit.
    verb.ready_limit_ms = kLineVerbMaxMs + 1000;
    verb.check = [parse](const Args& a, std::string& error) {
        TimedArgs t;
        return parse(a, t, error);
    };
    verb.ready = [parse](const Args& a) {
        if (!hold.active) {
            TimedArgs t;
            std::string error;
            parse(a, t, error);
            std::string failed;
            // ready can answer only yes or no, so an error at the start is kept in the hold for
            // run to report. The line is set before the clock starts, so it is held for at least
            // MS.
            const bool set = act(t.port, {t.line, held_state(t.line)}, failed);
            start_hold(t.port, t.ms);
            hold.line = t.line;
            hold.to_end = set;
            hold.error = failed;
        }
        // A start that failed ends the wait at once instead of holding the script for a line that
        // never changed.
        return !hold.error.empty() || held_long_enough();
    };
    verb.run = [](const Args&, std::string& error) {
        // The record is cleared before the line is set back, so a later finish_line_verbs finds
        // nothing to end and does not set it twice.
        const Hold was = hold;
        hold = Hold{};
        if (!was.error.empty()) {
            error = was.error;
            return false;
        }
        return act(was.port, {was.line, !held_state(was.line)}, error);
    };
    return verb;
}

}  // namespace

bool unescape_line_text(const std::string& in, std::string& out, std::string& error) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // '\0' stands for a backslash at the very end of the text and leads to its own message in
        // the default case.
        const char c = i + 1 < in.size() ? in[i + 1] : '\0';
        ++i;
        switch (c) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // Both digits are bounds-checked, so a text ending in \x4 gives lo = -1 and the
                // error. For \x41, hi is 4 and lo is 1, which makes 65, the letter A.
                const int hi = i + 1 < in.size() ? hex_digit(in[i + 1]) : -1;
                const int lo = i + 2 < in.size() ? hex_digit(in[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "\\x needs two hex digits";
                    out.clear();
                    return false;
                }
                out += static_cast<char>(hi * 16 + lo);
                // i already stands on the x; these two steps and the loop's own ++i move past both
                // digits.
                i += 2;
                break;
            }
            default:
                error = c ? std::string("unknown escape \\") + c
                          : std::string("a backslash ends the text (write \\\\ for one)");
                out.clear();
                return false;
        }
    }
    return true;
}

std::vector<std::pair<std::string, ScriptVerb>> line_verbs() {
    ScriptVerb expect;
    expect.min_args = 1;
    expect.max_args = 2;
    expect.ready_limit_ms = kLineVerbMaxMs + 1000;
    // Unlike the other checks this one has a side effect, so it must not be called merely to test
    // a line.
    expect.check = [](const Args& args, std::string& error) {
        ExpectArgs e;
        if (!parse_expect(args, e, error)) return false;
        // Only a script that waits for text pays for keeping what arrives.
        bios_watch_received(true);
        return true;
    };
    expect.ready = expect_ready;
    expect.run = expect_run;

    ScriptVerb send;
    send.min_args = send.max_args = 1;
    send.check = [](const Args& args, std::string& error) {
        std::string text;
        return unescape_line_text(args[0], text, error);
    };
    send.run = send_run;

    return {{"expect", std::move(expect)},
            {"send", std::move(send)},
            {"dtr", set_verb(LineRequest::Line::Dtr)},
            {"rts", set_verb(LineRequest::Line::Rts)},
            {"pulse", timed_verb(3, parse_pulse)},
            {"break", timed_verb(2, parse_break)}};
}

void register_line_verbs() {
    for (auto& [name, verb] : line_verbs()) register_script_verb(name, std::move(verb));
}

void finish_line_verbs() {
    // to_end is set only by a pulse or break whose start succeeded, so an expect cut short touches
    // no line. The reset below makes a second call do nothing.
    if (hold.active && hold.to_end)
        bios_line_control(hold.port, {hold.line, !held_state(hold.line)});
    hold = Hold{};
}

}  // namespace host
