// vexa: a serial-line terminal, as a desk accessory on a small GEM.
//
// main() reads the configuration file and then the command line into a
// host::Config, brings the host up and runs the accessory. It ends with 0
// after a quit (window closed, SIGTERM, SIGHUP, the end of a headless
// script), 1 when start-up failed, 2 on a bad command line or file.
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gem/accessory.h"
#include "host/config_file.h"
#include "host/host.h"
#include "host/quote.h"
#include "host/vexa_icon.h"

namespace {

// The limits in this text are typed by hand. The sizes must follow kMinScreenWidth and its
// companions in host/host.h, and the zoom range must follow the parse_int call in apply_option.
const char usage_text[] =
    "Usage: vexa [OPTION]... [DEVICE]\n"
    "A serial-line terminal in a GEM window.\n"
    "\n"
    "With DEVICE (/dev/ttyUSB0, auto ...) the Vexa window opens on it at once:\n"
    "'vexa DEVICE' is 'vexa --open --com1 DEVICE'.\n"
    "\n"
    "  --com1 LINE        what COM1 is: a device path (/dev/ttyUSB0), 'auto' for\n"
    "                     the one USB serial adapter plugged in (waiting for it),\n"
    "                     'pty' for a new pseudo-terminal (its path is printed),\n"
    "                     'loopback', or 'none' (default: pty)\n"
    "  --com2 LINE        what COM2 is, as for --com1 (default: loopback)\n"
    "  --baud1 RATE       run COM1 at RATE bits per second (any rate the device\n"
    "                     can do, 115200, 1000000, 74880 ...) whatever speed\n"
    "                     the port dialog chose; parity, data bits and stop\n"
    "                     bits still come from the dialog\n"
    "  --baud2 RATE       the same for COM2\n"
    "  --flow1 FLOW       flow control on COM1: none (default), rtscts (the\n"
    "                     RTS and CTS wires) or xonxoff (Ctrl-S and Ctrl-Q)\n"
    "  --flow2 FLOW       the same for COM2\n"
    "  --dtr1 on|off      raise or drop COM1's DTR line whenever the device opens\n"
    "  --rts1 on|off      the same for COM1's RTS line\n"
    "  --dtr2 on|off      the same for COM2's DTR line\n"
    "  --rts2 on|off      the same for COM2's RTS line\n"
    "  --log FILE         append every byte both ports receive and send, with its\n"
    "                     time, and what happens to the lines, to FILE as it\n"
    "                     happens (one record a line; see the man page)\n"
    "  --log1 FILE        the log of COM1 alone\n"
    "  --log2 FILE        the log of COM2 alone\n"
    "  --log-time TIME    the time of a record: wall (UTC, the default), mono\n"
    "                     (seconds on the monotonic clock) or delta (seconds\n"
    "                     since the previous record)\n"
    "  --log-format FORM  text (C escapes, the default) or hex\n"
    "  --open             open the Vexa window at start-up\n"
    "  --headless         run without a window (no display server needed)\n"
    "  --script FILE      drive the keyboard and mouse from FILE; with\n"
    "                     --headless the run ends at the end of the script\n"
    "  --scale N          zoom of the window, a whole number from 1 to 8 (default:\n"
    "                     the largest at which the window fits the desktop)\n"
    "  --fullscreen       start with the window full-screen\n"
    "  --size WxH         screen size in pixels, from 440x368 to 4096x4096\n"
    "                     (default: 640x480)\n"
    "  --rsc-dir DIR      look for VEXA.RSC in DIR (default: beside vexa, then\n"
    "                     in ../share/vexa/ relative to it)\n"
    "  --trace FILE       record every GEM, BIOS and DOS call served in FILE\n"
    "  --profile NAME     take the [NAME] section of the configuration file too\n"
    "  --no-config        do not read the configuration file\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "The configuration file $XDG_CONFIG_HOME/vexa/vexa.conf (or\n"
    "~/.config/vexa/vexa.conf) holds default options, one a line without the\n"
    "dashes ('baud1 115200'); the command line wins over it.\n"
    "\n"
    "Exit status: 0 after a quit, 1 when start-up failed, 2 on a bad command line,\n"
    "a bad configuration file or a failed script, 3 when a script's expect waited\n"
    "in vain.\n";

const char try_help[] = "Try 'vexa --help' for the options.\n";

// Each parser gives "" or what a good value looks like.
const char line_hint[] =
    "a line is a device path such as /dev/ttyUSB0, auto (the one USB serial adapter plugged "
    "in), pty, loopback or none";

// The multiplexer that makes new pseudo-terminals opens as a tty but is
// no line to talk on.
bool is_pty_multiplexer(const std::string& path) {
    // Links are followed, so a link to the multiplexer is caught too. When realpath fails, as for
    // a device not plugged in yet, the path is compared as typed, and an absent adapter is not
    // refused here.
    char real[PATH_MAX];
    const std::string r = realpath(path.c_str(), real) ? std::string(real) : path;
    return r == "/dev/ptmx" || r == "/dev/pts/ptmx";
}

// Touches only kind and device, so --baud1, --flow1 and the modem line options may come before or
// after --com1. device is cleared first: a path from the configuration file must not linger when
// the command line then says pty.
std::string parse_port(const std::string& s, int index, host::PortSpec& port) {
    port.device.clear();
    if (s == "pty")
        port.kind = host::PortSpec::Kind::Pty;
    else if (s == "loopback")
        port.kind = host::PortSpec::Kind::Loopback;
    else if (s == "none")
        port.kind = host::PortSpec::Kind::None;
    else if (s == "auto")
        port.kind = host::PortSpec::Kind::Auto;
    else if (!s.empty() && s[0] == '/') {
        port.kind = host::PortSpec::Kind::Device;
        port.device = s;
    } else
        return line_hint;
    // The kind is already set at this point, so the message alone marks the failure; callers must
    // stop on it and not use the port.
    if (port.kind == host::PortSpec::Kind::Device && is_pty_multiplexer(s)) {
        const std::string option = "--com" + std::to_string(index + 1);
        return "it is no serial device but the maker of new pseudo-terminals; for a new one give " +
               option + " pty" +
               (index == 0 ? " (or leave --com1 out: COM1 is one by default)" : "");
    }
    return {};
}

std::string parse_flow(const std::string& s, host::Flow& flow) {
    if (s == "none")
        flow = host::Flow::None;
    else if (s == "rtscts")
        flow = host::Flow::RtsCts;
    else if (s == "xonxoff")
        flow = host::Flow::XonXoff;
    else
        return "flow control is none, rtscts or xonxoff";
    return {};
}

// One of a few words, each standing for a value.
template <typename T>
bool parse_choice(const std::string& text, std::initializer_list<std::pair<const char*, T>> choices,
                  T& out) {
    // The word must match exactly, case included: "on" is found, "On" is not. out keeps its value
    // when no word matches.
    for (const auto& [word, value] : choices) {
        if (std::strcmp(text.c_str(), word) != 0) continue;
        out = value;
        return true;
    }
    return false;
}

// --dtr1 and the like, --log-time, --log-format.
constexpr std::initializer_list<std::pair<const char*, int>> on_off = {{"on", 1}, {"off", 0}};
constexpr std::initializer_list<std::pair<const char*, host::LogTime>> log_times = {
    {"wall", host::LogTime::Wall}, {"mono", host::LogTime::Mono}, {"delta", host::LogTime::Delta}};
constexpr std::initializer_list<std::pair<const char*, host::LogFormat>> log_formats = {
    {"text", host::LogFormat::Text}, {"hex", host::LogFormat::Hex}};

// Digits only: no sign, no blanks, nothing after the number.
bool parse_int(const std::string& text, int low, int high, int& out) {
    // out is written only when every test passes, so a refused value leaves the caller's setting
    // as it was.
    int v = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, v);
    // from_chars takes a leading minus itself, so it is refused by hand. It takes no plus sign or
    // blanks, reports a number too big for int as an error, and stops early at other characters:
    // "115200x" leaves stop short of end.
    if (text.empty() || text[0] == '-' || error != std::errc() || stop != end || v < low ||
        v > high)
        return false;
    out = v;
    return true;
}

// The range starts at 1 because a rate of 0 in PortSpec means that the program's own speed
// applies.
std::string parse_rate(const std::string& text, int& rate) {
    if (parse_int(text, 1, 100000000, rate)) return {};
    return "a rate is a whole number of bits per second from 1 to 100000000, such as 115200";
}

// A size outside what the dialogs need and the framebuffer holds.
std::string size_bounds(int w, int h) {
    // Too small is tested first, so 5000x300 is told about the minimum and not the maximum. For
    // 400x300 the result reads "400x300 is too small: the dialogs need at least 440x368", which
    // the caller puts after the option's name.
    char why[160];
    if (w < host::kMinScreenWidth || h < host::kMinScreenHeight)
        std::snprintf(why, sizeof why, "is too small: the dialogs need at least %dx%d",
                      host::kMinScreenWidth, host::kMinScreenHeight);
    else if (w > host::kMaxScreenWidth || h > host::kMaxScreenHeight)
        std::snprintf(why, sizeof why, "is too large: the screen holds at most %dx%d",
                      host::kMaxScreenWidth, host::kMaxScreenHeight);
    else
        return {};
    return std::to_string(w) + "x" + std::to_string(h) + " " + why;
}

// The values start at 256 so that none can equal a character getopt_long returns, such as '?' or
// ':'. Help and version use their short letters as values, so -h and --help reach the same case in
// main.
enum Option {
    OPT_COM1 = 256,
    OPT_COM2,
    OPT_BAUD1,
    OPT_BAUD2,
    OPT_FLOW1,
    OPT_FLOW2,
    OPT_DTR1,
    OPT_RTS1,
    OPT_DTR2,
    OPT_RTS2,
    OPT_LOG,
    OPT_LOG1,
    OPT_LOG2,
    OPT_LOG_TIME,
    OPT_LOG_FORMAT,
    OPT_OPEN,
    OPT_HEADLESS,
    OPT_SCRIPT,
    OPT_SCALE,
    OPT_FULLSCREEN,
    OPT_SIZE,
    OPT_RSC_DIR,
    OPT_TRACE,
    OPT_PROFILE,
    OPT_NO_CONFIG,
    OPT_HELP = 'h',
    OPT_VERSION = 'V',
};

// This one table serves getopt_long, the names allowed in the configuration file and the lookups
// for messages. The loops over it stop at the null name, so that entry must stay last. A new
// option also needs a case in apply_option, whose default accepts an unhandled id without a word.
const option long_options[] = {
    {"com1", required_argument, nullptr, OPT_COM1},
    {"com2", required_argument, nullptr, OPT_COM2},
    {"baud1", required_argument, nullptr, OPT_BAUD1},
    {"baud2", required_argument, nullptr, OPT_BAUD2},
    {"flow1", required_argument, nullptr, OPT_FLOW1},
    {"flow2", required_argument, nullptr, OPT_FLOW2},
    {"dtr1", required_argument, nullptr, OPT_DTR1},
    {"rts1", required_argument, nullptr, OPT_RTS1},
    {"dtr2", required_argument, nullptr, OPT_DTR2},
    {"rts2", required_argument, nullptr, OPT_RTS2},
    {"log", required_argument, nullptr, OPT_LOG},
    {"log1", required_argument, nullptr, OPT_LOG1},
    {"log2", required_argument, nullptr, OPT_LOG2},
    {"log-time", required_argument, nullptr, OPT_LOG_TIME},
    {"log-format", required_argument, nullptr, OPT_LOG_FORMAT},
    {"open", no_argument, nullptr, OPT_OPEN},
    {"headless", no_argument, nullptr, OPT_HEADLESS},
    {"script", required_argument, nullptr, OPT_SCRIPT},
    {"scale", required_argument, nullptr, OPT_SCALE},
    {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
    {"size", required_argument, nullptr, OPT_SIZE},
    {"rsc-dir", required_argument, nullptr, OPT_RSC_DIR},
    {"trace", required_argument, nullptr, OPT_TRACE},
    {"profile", required_argument, nullptr, OPT_PROFILE},
    {"no-config", no_argument, nullptr, OPT_NO_CONFIG},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The long name of the option getopt_long reported by its value.
const char* long_name(int value) {
    for (const option* o = long_options; o->name; ++o)
        if (o->val == value) return o->name;
    // bad_option relies on this "?" to tell an unknown short option from a known option that was
    // given a value it does not take.
    return "?";
}

// What getopt_long stopped at: a missing value (':'), a value given to an
// option that takes none, an ambiguous abbreviation or an unknown option.
int bad_option(int c, char** argv) {
    // For a long option, getopt_long has already stepped past the faulty argument, so it is the
    // one before optind. In optopt it leaves the option's value when it knew the option, the
    // letter of an unknown short one, and 0 for a long name that is unknown or ambiguous; the
    // branches below sort the cases by that.
    const char* arg = argv[optind - 1];
    if (c == ':') {
        std::fprintf(stderr, "vexa: option '--%s' needs a value\n", long_name(optopt));
    } else if (optopt && std::string(long_name(optopt)) != "?") {
        // Only a long option's spelling can carry a value it does not take.
        std::fprintf(stderr, "vexa: option '--%s' doesn't take a value\n", long_name(optopt));
    } else if (optopt) {  // an unknown short option, perhaps inside a group such as -Vx
        std::fprintf(stderr, "vexa: unknown option '-%c'\n", optopt);
    } else {
        std::string typed(arg);
        // Cuts the two dashes and any "=value" from what was typed. For "--sc=2" the '=' is at 4,
        // so two characters are taken and the stem is "sc", which matches --script and --scale.
        std::string stem = typed.substr(
            2, typed.find('=') == std::string::npos ? std::string::npos : typed.find('=') - 2);
        std::string matches;
        for (const option* o = long_options; o->name; ++o)
            if (!stem.empty() && std::string(o->name).starts_with(stem))
                matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
        // No option name contains a comma, so a comma in the list means at least two matches.
        if (matches.find(',') != std::string::npos)
            std::fprintf(stderr, "vexa: option %s is ambiguous: %s\n", host::quoted(arg).c_str(),
                         matches.c_str());
        else
            std::fprintf(stderr, "vexa: unknown option %s\n", host::quoted(arg).c_str());
    }
    std::fputs(try_help, stderr);
    return 2;
}

// One option applied to the config: "" or the whole message against it.
// spelled is how the user wrote its name ("--baud1", or "baud1" in the file).
std::string apply_option(host::Config& config, int id, const std::string& value,
                         const std::string& spelled) {
    // The parsers return only what a good value looks like; the end of this function wraps that
    // with the value and the option's name. An empty hint means the value was taken.
    std::string hint;
    switch (id) {
        case OPT_COM1: hint = parse_port(value, 0, config.com[0]); break;
        case OPT_COM2: hint = parse_port(value, 1, config.com[1]); break;
        case OPT_BAUD1: hint = parse_rate(value, config.com[0].rate); break;
        case OPT_BAUD2: hint = parse_rate(value, config.com[1].rate); break;
        case OPT_FLOW1: hint = parse_flow(value, config.com[0].flow); break;
        case OPT_FLOW2: hint = parse_flow(value, config.com[1].flow); break;
        case OPT_DTR1:
        case OPT_RTS1:
        case OPT_DTR2:
        case OPT_RTS2: {
            // Two choices pick one of four fields: the port by the option's number, the line by
            // its name. OPT_RTS2, for example, lands in config.com[1].rts as 1 or 0.
            host::PortSpec& port = config.com[id == OPT_DTR1 || id == OPT_RTS1 ? 0 : 1];
            int& line = id == OPT_DTR1 || id == OPT_DTR2 ? port.dtr : port.rts;
            if (!parse_choice(value, on_off, line)) hint = "a line is on or off";
            break;
        }
        // Sets both ports, so order counts: "--log a --log2 b" logs COM1 to a and COM2 to b, while
        // "--log2 b --log a" sends both to a.
        case OPT_LOG: config.log.file[0] = config.log.file[1] = value; break;
        case OPT_LOG1: config.log.file[0] = value; break;
        case OPT_LOG2: config.log.file[1] = value; break;
        case OPT_LOG_TIME:
            if (!parse_choice(value, log_times, config.log.time))
                hint = "the time is wall, mono or delta";
            break;
        case OPT_LOG_FORMAT:
            if (!parse_choice(value, log_formats, config.log.format))
                hint = "the form is text or hex";
            break;
        case OPT_OPEN: config.open_accessory = true; break;
        case OPT_HEADLESS: config.headless = true; break;
        case OPT_SCRIPT: config.script = value; break;
        case OPT_SCALE:
            if (!parse_int(value, 1, 8, config.scale))
                hint = "the zoom is a whole number from 1 to 8";
            break;
        case OPT_FULLSCREEN: config.fullscreen = true; break;
        case OPT_SIZE: {
            const std::size_t x = value.find('x');
            // The upper bound is far above the real one so that a size such as 9000x9000 gets past
            // the parsing and is told the true limit by size_bounds. "800x600x2" fails here,
            // because its second part "600x2" is not all digits. The width may already be stored
            // when the height fails, so the config is not to be used after a message.
            if (x == std::string::npos ||
                !parse_int(value.substr(0, x), 1, 1 << 30, config.width) ||
                !parse_int(value.substr(x + 1), 1, 1 << 30, config.height)) {
                hint = "a size is WIDTHxHEIGHT in pixels, such as 800x600";
                break;
            }
            const std::string bounds = size_bounds(config.width, config.height);
            // Returned directly, since the value was well formed and the sentence from size_bounds
            // is complete without a hint about the form.
            if (!bounds.empty()) return spelled + " " + bounds;
            break;
        }
        case OPT_RSC_DIR: config.resource_dir = value; break;
        // config.trace stays false: host_init starts the recording for a trace file alone.
        case OPT_TRACE: config.trace_file = value; break;
        // The ids that get here are those main handles itself while reading the command line;
        // apply_file_line refuses the same ones.
        default: break;
    }
    if (hint.empty()) return {};
    return "invalid value " + host::quoted(value) + " for " + spelled + ": " + hint;
}

// The options a configuration file may not give: they choose the file, or
// answer and end.
bool only_on_command_line(int id) {
    return id == OPT_PROFILE || id == OPT_NO_CONFIG || id == OPT_HELP || id == OPT_VERSION;
}

// The options whose relative value in the file is taken from the file's folder; a new option that
// names a file belongs here too. --com1 and --com2 are left out because parse_port accepts only
// device paths that start with a slash.
bool takes_path(int id) {
    return id == OPT_SCRIPT || id == OPT_TRACE || id == OPT_RSC_DIR || id == OPT_LOG ||
           id == OPT_LOG1 || id == OPT_LOG2;
}

// A file line: "" or the message against it. A relative path is the
// file's folder's, wherever vexa is started from.
std::string apply_file_line(host::Config& config, const host::ConfigLine& line,
                            const std::string& folder) {
    // The name must be written in full here, while getopt_long also accepts an unambiguous
    // abbreviation on the command line.
    const option* found = nullptr;
    for (const option* o = long_options; o->name; ++o)
        if (line.name == o->name) found = o;
    if (!found || only_on_command_line(found->val))
        return found ? line.name + " is for the command line only (--" + line.name + ")"
                     : "unknown option " + host::quoted(line.name);
    // This test and the next do for a file line what getopt_long does for the command line, so
    // apply_option can count on a value where one is needed.
    if (found->has_arg == no_argument && !line.value.empty())
        return line.name + " takes no value (the line is the name alone)";
    if (found->has_arg == required_argument && line.value.empty())
        return line.name + " needs a value, as in '" + line.name + " VALUE'";
    std::string value = line.value;
    // The line "log run.txt" becomes run.txt in the file's folder; an absolute path and a lone "-"
    // go through unchanged. The options in takes_path all require a value, so value is not empty
    // when its first character is read.
    if (takes_path(found->val) && value[0] != '/' && value != "-") value = folder + "/" + value;
    return apply_option(config, found->val, value, line.name);
}

// The file's defaults, then the profile's. False once a message is out.
bool apply_config_file(host::Config& config, const std::string& profile) {
    const std::string path = host::config_file_path();
    std::vector<host::ConfigLine> lines;
    std::string error;
    // An empty path without a profile is no error: there is simply no file to read, lines stays
    // empty and the defaults stand.
    if (path.empty() && !profile.empty())
        error = "--profile needs a configuration file, and neither XDG_CONFIG_HOME nor HOME is set";
    else if (!path.empty())
        host::read_config_file(path, profile, lines, error);
    for (const host::ConfigLine& line : lines) {
        // Tested at the top of each turn, so an error from reading the file keeps any line from
        // being applied, and the first bad line ends the work with its own message.
        if (!error.empty()) break;
        // Cutting the path at its last slash gives the folder that relative paths are joined to.
        const std::string why = apply_file_line(config, line, path.substr(0, path.rfind('/')));
        if (!why.empty())
            error = host::shown_path(path) + ":" + std::to_string(line.line) + ": " + why +
                    " (--no-config starts without the file)";
    }
    if (error.empty()) return true;
    std::fprintf(stderr, "vexa: %s\n", error.c_str());
    return false;
}

// "vexa DEVICE": COM1 is DEVICE and the window opens on it.
bool apply_device_argument(host::Config& config, const std::string& device, bool com1_given) {
    // com1_given covers the command line only. A com1 line in the configuration file is no
    // conflict; the device simply replaces it.
    std::string why;
    if (com1_given) {
        // parse_port's general refusal ends with line_hint, and that ending is how it is
        // recognised and reworded for someone who typed a bare argument. The message about the
        // pseudo-terminal multiplexer ends differently and is printed as it is.
        why = "COM1 is given twice, as " + host::quoted(device) + " and with --com1; give one";
    } else if (why = apply_option(config, OPT_COM1, device, "the device");
               why.ends_with(line_hint)) {
        why = host::quoted(device) +
              " is no device: give a path such as /dev/ttyUSB0, or auto, pty, loopback or none";
        struct stat st {};
        // A bare name gets a suggestion when it exists under /dev: "ttyUSB0" is answered with
        // /dev/ttyUSB0 if that is there. A name with a slash in it gets none.
        if (device.find('/') == std::string::npos && stat(("/dev/" + device).c_str(), &st) == 0)
            why += " (did you mean /dev/" + device + "?)";
    }
    config.open_accessory = true;
    if (why.empty()) return true;
    std::fprintf(stderr, "vexa: %s\n%s", why.c_str(), try_help);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    host::Config config;
    config.icon_rgba = vexa_icon_rgba;
    config.icon_size = vexa_icon_size;
    config.title = "VEXA";
    // The command line is read whole first: it says whether and which part
    // of the configuration file applies, and then wins over it.
    struct Given {
        // Options are kept in the order typed and applied after the file, so a repeated option
        // ends with its last value.
        int id;
        std::string value;
    };
    std::vector<Given> given;
    std::string profile;
    bool use_file = true, com1_given = false;
    // Turns off getopt's own messages; bad_option writes them in this program's form instead.
    opterr = 0;
    int c;
    // The leading colon makes a missing value come back as ':' rather than '?', which bad_option
    // needs to tell the two apart.
    while ((c = getopt_long(argc, argv, ":hV", long_options, nullptr)) != -1) {
        switch (c) {
            // Help and version answer as soon as they are reached, before any value is checked or
            // the file is read; a bad option standing earlier still wins.
            case OPT_HELP: std::fputs(usage_text, stdout); return 0;
            case OPT_VERSION: std::printf("vexa %s\n", VEXA_VERSION); return 0;
            case OPT_PROFILE: profile = optarg; break;
            case OPT_NO_CONFIG: use_file = false; break;
            case '?':
            case ':': return bad_option(c, argv);
            default:
                com1_given = com1_given || c == OPT_COM1;
                // optarg is null for an option without a value, and a std::string must not be
                // built from null.
                given.push_back({c, optarg ? optarg : ""});
        }
    }
    // getopt_long has moved the plain arguments behind the options, so those from optind on are
    // the devices: one is allowed, and the second is the one named in the message.
    if (argc - optind > 1) {
        std::fprintf(stderr, "vexa: unexpected argument %s: give one device at most\n%s",
                     host::quoted(argv[optind + 1]).c_str(), try_help);
        return 2;
    }
    if (!use_file && !profile.empty()) {
        std::fprintf(stderr,
                     "vexa: --profile is a part of the configuration file, which "
                     "--no-config leaves out\n%s",
                     try_help);
        return 2;
    }
    // The file has to go first: each option applied after it overwrites what it set.
    if (use_file && !apply_config_file(config, profile)) return 2;
    for (const Given& g : given) {
        const std::string why =
            apply_option(config, g.id, g.value, std::string("--") + long_name(g.id));
        if (!why.empty()) {
            std::fprintf(stderr, "vexa: %s\n%s", why.c_str(), try_help);
            return 2;
        }
    }
    // The device comes last, so it also replaces a COM1 from the file, and it opens the window
    // whatever the options said.
    if (optind < argc && !apply_device_argument(config, argv[optind], com1_given)) return 2;
    // Checked only when every source has been applied, because headless and script may each come
    // from the file or from the command line.
    if (config.headless && config.script.empty()) {
        std::fprintf(stderr,
                     "vexa: --headless needs --script FILE: without a window and a script "
                     "nothing would drive it\n%s",
                     try_help);
        return 2;
    }

    // Stays 1 unless a quit brings its own status.
    int status = 1;
    try {
        host::host_init(config);
        // Some ends come through exit() from inside a library (Xlib when
        // the display connection is lost): the accessory still gets to put
        // its files in order. After a normal quit this finds nothing to do.
        std::atexit(app_shutdown);
        app_main();  // returns only when start-up failed
        host::report_failed_start();
        status = 1;
    } catch (const host::QuitRequested& quit) {
        // Start-up problems inside host_init arrive here too, such as a trace or line log that
        // cannot be written, with status 2.
        status = quit.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexa: %s\n", e.what());
        status = 1;
    }
    // Reached after a failed start as well, where host_init may have thrown before most subsystems
    // were up, so each shutdown it calls must cope with a subsystem that never started.
    host::host_shutdown();
    return status;
}
