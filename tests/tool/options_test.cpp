// The command line as a user types it: what vexa answers, and with which
// exit status, before anything starts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/tool/command.h"

namespace {

using tooltest::run;

// Names the built program by its full path, so an installed vexa on PATH is not picked up instead.
const std::string vexa = VEXA_BINARY_DIR "/vexa";

struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // stdout contains this ("" : stdout is empty)
    std::string err;  // stderr contains this ("" : stderr is empty)
};

const Case cases[] = {
    {{"-h"}, 0, "Usage: vexa [OPTION]...", ""},
    {{"--help"}, 0, "Usage: vexa [OPTION]...", ""},
    {{"-V"}, 0, "vexa " VEXA_VERSION "\n", ""},
    {{"--version"}, 0, "vexa " VEXA_VERSION "\n", ""},
    {{"-x"}, 2, "", "vexa: unknown option '-x'\nTry 'vexa --help'"},
    {{"-Vx"}, 0, "vexa " VEXA_VERSION "\n", ""},  // -V answers before -x is read
    {{"-hx"}, 0, "Usage:", ""},
    {{"--open", "-q"}, 2, "", "vexa: unknown option '-q'\nTry 'vexa --help'"},
    {{"--bogus"}, 2, "", "vexa: unknown option '--bogus'\nTry 'vexa --help'"},
    {{"--bogus=1"}, 2, "", "vexa: unknown option '--bogus=1'"},
    {{"--help=yes"}, 2, "", "vexa: option '--help' doesn't take a value"},
    {{"--open=1"}, 2, "", "vexa: option '--open' doesn't take a value"},
    {{"--s", "1"}, 2, "", "vexa: option '--s' is ambiguous: --script, --scale, --size\n"},
    {{"--vers"}, 0, "vexa " VEXA_VERSION "\n", ""},  // an unambiguous abbreviation
    {{"--com1"}, 2, "", "vexa: option '--com1' needs a value\nTry 'vexa --help'"},
    {{"--com2"}, 2, "", "vexa: option '--com2' needs a value"},
    {{"--open", "--script"}, 2, "", "vexa: option '--script' needs a value"},
    {{"--scale"}, 2, "", "vexa: option '--scale' needs a value"},
    {{"--size"}, 2, "", "vexa: option '--size' needs a value"},
    {{"--rsc-dir"}, 2, "", "vexa: option '--rsc-dir' needs a value"},
    {{"--trace"}, 2, "", "vexa: option '--trace' needs a value"},
    // Each refused value says what a good one looks like.
    {{"--com1", "serial"}, 2, "", "vexa: invalid value 'serial' for --com1: a line is a device"},
    {{"--flow1", "hw"}, 2, "", "invalid value 'hw' for --flow1: flow control is none, rtscts"},
    {{"--scale", "0"}, 2, "", "vexa: invalid value '0' for --scale: the zoom is a whole number"},
    {{"--size", "640"}, 2, "", "vexa: invalid value '640' for --size: a size is WIDTHxHEIGHT"},
    {{"--baud1", "abc"},
     2,
     "",
     "invalid value 'abc' for --baud1: a rate is a whole number of bits"},
    // A number is digits and nothing else.
    {{"--scale", "2x"}, 2, "", "vexa: invalid value '2x' for --scale"},
    {{"--baud1", "9600n"}, 2, "", "vexa: invalid value '9600n' for --baud1"},
    {{"--baud2", " 9600"}, 2, "", "vexa: invalid value ' 9600' for --baud2"},
    {{"--baud2", "+9600"}, 2, "", "vexa: invalid value '+9600' for --baud2"},
    {{"--size", "800x600px"}, 2, "", "vexa: invalid value '800x600px' for --size"},
    // The multiplexer that makes pseudo-terminals is no line.
    {{"--com1", "/dev/ptmx"}, 2, "", "for a new one give --com1 pty (or leave --com1 out"},
    {{"--com2", "/dev/pts/ptmx"}, 2, "", "for a new one give --com2 pty\n"},
    // The device as the only argument, given once.
    {{"stray"}, 2, "", "vexa: 'stray' is no device: give a path such as /dev/ttyUSB0, or auto"},
    {{"tty"},
     2,
     "",
     "'tty' is no device: give a path such as /dev/ttyUSB0, or auto, pty, "
     "loopback or none (did you mean /dev/tty?)\nTry 'vexa --help'"},
    {{"/dev/null", "stray"}, 2, "", "vexa: unexpected argument 'stray': give one device at most"},
    {{"--com1", "pty", "loopback"}, 2, "", "vexa: COM1 is given twice, as 'loopback' and with"},
    {{"--no-config", "--profile", "x"}, 2, "", "--no-config leaves out"},
    // Text from the user comes back escaped and cut short.
    {{"--com1", "ab\x1b[31m\a"}, 2, "", "invalid value 'ab\\x1B[31m\\x07' for --com1"},
    {{"--bogus\x1b"}, 2, "", "vexa: unknown option '--bogus\\x1B'"},
    {{"--com1", std::string(100000, 'x')}, 2, "", "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
    {{"--headless"}, 2, "", "vexa: --headless needs --script FILE"},
    {{"--headless", "--open", "--com1", "loopback"}, 2, "", "nothing would drive it"},
};

// Shows the case as the command line it stands for, in place of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "vexa";
    for (const std::string& a : c.args) *os << " " << a;
}

class Options : public testing::TestWithParam<Case> {};

TEST_P(Options, AnswerAndStatus) {
    const Case& c = GetParam();
    std::vector<std::string> argv = {vexa};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    tooltest::Result r = run(argv);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out.empty())
        EXPECT_EQ(r.out, "");
    else
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Whatever was typed, no control byte reaches the terminal but line ends.
    for (char ch : r.err)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
    EXPECT_LT(r.err.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Options, testing::ValuesIn(cases));

// A bad command line is answered before the host starts: no pseudo-terminal
// is made, nothing is printed on stdout.
TEST(OptionsOrder, ABadOptionAfterGoodOnesStopsBeforeStartUp) {
    // The unknown option comes last, after one that asks for a pseudo-terminal. If options were
    // acted on as they were read, the terminal would already exist by the time --nope is refused,
    // and a message about it would show up in the output checked here.
    tooltest::Result r = run({vexa, "--com1", "pty", "--headless", "--nope"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("pseudo-terminal"), std::string::npos) << r.err;
}

// The configuration file, as a user writes it: a mistake is status 2 and
// names the file and line, before anything starts. --headless without a
// script is refused only once the file is read, so a run that reaches that
// refusal has taken the file.
struct FileCase {
    std::string file;  // "" : no file at all
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

const FileCase file_cases[] = {
    {"# defaults\nbaud1 fast\n",
     {},
     "/vexa/vexa.conf:2: invalid value 'fast' for baud1: a rate is"},
    {"speed 9600\n", {}, "vexa.conf:1: unknown option 'speed' (--no-config starts without"},
    {"open yes\n", {}, "vexa.conf:1: open takes no value"},
    {"\n\n  baud1  \n", {}, "vexa.conf:3: baud1 needs a value"},
    {"profile esp32\n", {}, "vexa.conf:1: profile is for the command line only"},
    {"[esp 32]\n", {}, "vexa.conf:1: '[esp 32]' is no section line"},
    {"[]\n", {}, "vexa.conf:1: '[]' is no section line"},
    {"baud1 9600\x1b[2J\n", {}, "invalid value '9600\\x1B[2J' for baud1"},
    {"com1 /dev/ptmx\n", {}, "vexa.conf:1: invalid value '/dev/ptmx' for com1: it is no serial"},
    {"[esp32]\nbaud1 fast\n", {}, "--headless needs --script"},  // a profile not chosen
    {"[esp32]\nbaud1 fast\n", {"--profile", "esp32"}, "vexa.conf:2: invalid value 'fast'"},
    {"[esp32]\n[uno]\n", {"--profile", "mega"}, "no profile 'mega'; it has 'esp32', 'uno'"},
    {"baud1 9600\n", {"--profile", "mega"}, "no profile 'mega' (the file has none)"},
    {"", {"--profile", "mega"}, "there is no configuration file "},
    {"baud1 fast\n", {"--no-config"}, "--headless needs --script"},  // the file is not read
    {"open\nheadless\nbaud1 57600\n", {"--baud1", "fast"}, "invalid value 'fast' for --baud1"},
};

class ConfigFile : public testing::TestWithParam<FileCase> {};

TEST_P(ConfigFile, AMistakeNamesFileAndLine) {
    const FileCase& c = GetParam();
    tooltest::TempDir home;
    if (!c.file.empty()) {
        ASSERT_EQ(run({"mkdir", home / "vexa"}).status, 0);
        tooltest::spit(home / "vexa/vexa.conf", c.file);
    }
    std::vector<std::string> argv = {vexa, "--headless"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    tooltest::Result r = run(argv, "", {"XDG_CONFIG_HOME=" + home.path()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    for (char ch : r.err)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigFile, testing::ValuesIn(file_cases));

// Without XDG_CONFIG_HOME the file is the one under HOME.
TEST(ConfigFileAt, HomeWhenXdgConfigHomeIsUnset) {
    tooltest::TempDir home;
    ASSERT_EQ(run({"mkdir", "-p", home / ".config/vexa"}).status, 0);
    tooltest::spit(home / ".config/vexa/vexa.conf", "scale 9\n");
    tooltest::Result r =
        run({"env", "-u", "XDG_CONFIG_HOME", "HOME=" + home.path(), vexa, "--headless"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(home.path() + "/.config/vexa/vexa.conf:1: invalid value '9' for scale"),
              std::string::npos)
        << r.err;
}

}  // namespace
