// vexa: a serial-line terminal, as a desk accessory on a small GEM.
//
// main() reads the command line into a host::Config, brings the host up and
// runs the accessory. It ends with 0 after a quit (window closed, SIGTERM,
// SIGHUP, the end of a headless script), 1 when start-up failed, 2 on a bad
// command line.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

#include "gem/accessory.h"
#include "host/host.h"
#include "host/vexa_icon.h"

namespace {

const char usage_text[] =
    "Usage: vexa [OPTION]...\n"
    "A serial-line terminal in a GEM window.\n"
    "\n"
    "  --com1 LINE        what COM1 is: a device path (/dev/ttyUSB0), 'pty' for a\n"
    "                     new pseudo-terminal (its path is printed), 'loopback',\n"
    "                     or 'none' (default: pty)\n"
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
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 after a quit, 1 when start-up failed, 2 on a bad command line\n"
    "or a failed script, 3 when a script's expect waited in vain.\n";

bool parse_port(const char* text, host::PortSpec& port) {
    std::string s(text);
    port.device.clear();
    if (s == "pty")
        port.kind = host::PortSpec::Kind::Pty;
    else if (s == "loopback")
        port.kind = host::PortSpec::Kind::Loopback;
    else if (s == "none")
        port.kind = host::PortSpec::Kind::None;
    else if (!s.empty() && s[0] == '/') {
        port.kind = host::PortSpec::Kind::Device;
        port.device = s;
    } else
        return false;
    return true;
}

bool parse_flow(const char* text, host::Flow& flow) {
    const std::string s(text);
    if (s == "none")
        flow = host::Flow::None;
    else if (s == "rtscts")
        flow = host::Flow::RtsCts;
    else if (s == "xonxoff")
        flow = host::Flow::XonXoff;
    else
        return false;
    return true;
}

// One of a few words, each standing for a value.
template <typename T>
bool parse_choice(const char* text, std::initializer_list<std::pair<const char*, T>> choices,
                  T& out) {
    for (const auto& [word, value] : choices) {
        if (std::strcmp(text, word) != 0) continue;
        out = value;
        return true;
    }
    return false;
}

bool parse_int(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

bool parse_size(const char* text, int& w, int& h) {
    std::string s(text);
    std::size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parse_int(s.substr(0, x).c_str(), 1, 1 << 30, w) &&
           parse_int(s.substr(x + 1).c_str(), 1, 1 << 30, h);
}

// A size outside what the dialogs need and the framebuffer holds.
int bad_size(int w, int h) {
    if (w < host::kMinScreenWidth || h < host::kMinScreenHeight)
        std::fprintf(stderr, "vexa: --size %dx%d is too small: the dialogs need at least %dx%d\n",
                     w, h, host::kMinScreenWidth, host::kMinScreenHeight);
    else
        std::fprintf(stderr, "vexa: --size %dx%d is too large: the screen holds at most %dx%d\n", w,
                     h, host::kMaxScreenWidth, host::kMaxScreenHeight);
    return 2;
}

const char try_help[] = "Try 'vexa --help' for the options.\n";

// --dtr1 and the like, --log-time, --log-format.
constexpr std::initializer_list<std::pair<const char*, int>> on_off = {{"on", 1}, {"off", 0}};
constexpr std::initializer_list<std::pair<const char*, host::LogTime>> log_times = {
    {"wall", host::LogTime::Wall}, {"mono", host::LogTime::Mono}, {"delta", host::LogTime::Delta}};
constexpr std::initializer_list<std::pair<const char*, host::LogFormat>> log_formats = {
    {"text", host::LogFormat::Text}, {"hex", host::LogFormat::Hex}};

int bad_value(const char* option, const char* value) {
    std::fprintf(stderr, "vexa: invalid value '%s' for --%s\n%s", value, option, try_help);
    return 2;
}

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
    OPT_HELP = 'h',
    OPT_VERSION = 'V',
};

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
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The long name of the option getopt_long reported by its value.
const char* long_name(int value) {
    for (const option* o = long_options; o->name; ++o)
        if (o->val == value) return o->name;
    return "?";
}

// What getopt_long stopped at: a missing value (':'), a value given to an
// option that takes none, an ambiguous abbreviation or an unknown option.
int bad_option(int c, char** argv) {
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
        std::string stem = typed.substr(
            2, typed.find('=') == std::string::npos ? std::string::npos : typed.find('=') - 2);
        std::string matches;
        for (const option* o = long_options; o->name; ++o)
            if (!stem.empty() && std::string(o->name).starts_with(stem))
                matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
        if (matches.find(',') != std::string::npos)
            std::fprintf(stderr, "vexa: option '%s' is ambiguous: %s\n", arg, matches.c_str());
        else
            std::fprintf(stderr, "vexa: unknown option '%s'\n", arg);
    }
    std::fputs(try_help, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    host::Config config;
    config.icon_rgba = vexa_icon_rgba;
    config.icon_size = vexa_icon_size;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":hV", long_options, nullptr)) != -1) {
        switch (c) {
            case OPT_COM1:
                if (!parse_port(optarg, config.com[0])) return bad_value("com1", optarg);
                break;
            case OPT_COM2:
                if (!parse_port(optarg, config.com[1])) return bad_value("com2", optarg);
                break;
            case OPT_BAUD1:
                if (!parse_int(optarg, 1, 100000000, config.com[0].rate))
                    return bad_value("baud1", optarg);
                break;
            case OPT_BAUD2:
                if (!parse_int(optarg, 1, 100000000, config.com[1].rate))
                    return bad_value("baud2", optarg);
                break;
            case OPT_FLOW1:
                if (!parse_flow(optarg, config.com[0].flow)) return bad_value("flow1", optarg);
                break;
            case OPT_FLOW2:
                if (!parse_flow(optarg, config.com[1].flow)) return bad_value("flow2", optarg);
                break;
            case OPT_DTR1:
                if (!parse_choice(optarg, on_off, config.com[0].dtr))
                    return bad_value("dtr1", optarg);
                break;
            case OPT_RTS1:
                if (!parse_choice(optarg, on_off, config.com[0].rts))
                    return bad_value("rts1", optarg);
                break;
            case OPT_DTR2:
                if (!parse_choice(optarg, on_off, config.com[1].dtr))
                    return bad_value("dtr2", optarg);
                break;
            case OPT_RTS2:
                if (!parse_choice(optarg, on_off, config.com[1].rts))
                    return bad_value("rts2", optarg);
                break;
            case OPT_LOG: config.log.file[0] = config.log.file[1] = optarg; break;
            case OPT_LOG1: config.log.file[0] = optarg; break;
            case OPT_LOG2: config.log.file[1] = optarg; break;
            case OPT_LOG_TIME:
                if (!parse_choice(optarg, log_times, config.log.time))
                    return bad_value("log-time", optarg);
                break;
            case OPT_LOG_FORMAT:
                if (!parse_choice(optarg, log_formats, config.log.format))
                    return bad_value("log-format", optarg);
                break;
            case OPT_OPEN: config.open_accessory = true; break;
            case OPT_HEADLESS: config.headless = true; break;
            case OPT_SCRIPT: config.script = optarg; break;
            case OPT_SCALE:
                if (!parse_int(optarg, 1, 8, config.scale)) return bad_value("scale", optarg);
                break;
            case OPT_FULLSCREEN: config.fullscreen = true; break;
            case OPT_SIZE:
                if (!parse_size(optarg, config.width, config.height))
                    return bad_value("size", optarg);
                if (config.width < host::kMinScreenWidth ||
                    config.height < host::kMinScreenHeight ||
                    config.width > host::kMaxScreenWidth || config.height > host::kMaxScreenHeight)
                    return bad_size(config.width, config.height);
                break;
            case OPT_RSC_DIR: config.resource_dir = optarg; break;
            case OPT_TRACE: config.trace_file = optarg; break;
            case OPT_HELP: std::fputs(usage_text, stdout); return 0;
            case OPT_VERSION: std::printf("vexa %s\n", VEXA_VERSION); return 0;
            default: return bad_option(c, argv);
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "vexa: unexpected argument '%s'\n%s", argv[optind], try_help);
        return 2;
    }
    if (config.headless && config.script.empty()) {
        std::fprintf(stderr,
                     "vexa: --headless needs --script FILE: without a window and a script "
                     "nothing would drive it\n%s",
                     try_help);
        return 2;
    }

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
        status = quit.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexa: %s\n", e.what());
        status = 1;
    }
    host::host_shutdown();
    return status;
}
