// What ships beside the program: the man page, the desktop entry and the
// bash completion, each checked by the tool that reads it and against what
// the program itself says in --help.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tool/command.h"

namespace {

using tooltest::Result;
using tooltest::run;
using tooltest::TempDir;

const std::string vexa = VEXA_BINARY_DIR "/vexa";
const std::string man_page = VEXA_SOURCE_DIR "/docs/vexa.1";
const std::string desktop_entry = VEXA_SOURCE_DIR "/dist/vexa.desktop";
const std::string completion = VEXA_SOURCE_DIR "/dist/vexa.bash";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The options --help lists: each line that starts with two blanks and a
// dash names them before its first run of two blanks ("  -h, --help  ...").
std::set<std::string> help_options() {
    Result r = run({vexa, "--help"});
    EXPECT_EQ(r.status, 0);
    std::set<std::string> out;
    for (const std::string& line : lines(r.out)) {
        if (line.rfind("  -", 0) != 0) continue;
        // The search starts at 2 to step over the indentation. In "  -h, --help  Show" the gap is
        // found at 12, so 10 characters are taken: "-h, --help". With no gap the length is huge
        // and substr gives the rest of the line.
        std::string names = line.substr(2, line.find("  ", 2) - 2);
        std::istringstream words(names);
        // Cutting at a comma or equals sign turns "-h," into "-h" and "--size=N" into "--size";
        // words without a dash, such as the name of a value, are dropped.
        for (std::string w; words >> w;)
            if (w[0] == '-') out.insert(w.substr(0, w.find_first_of(",=")));
    }
    return out;
}

// The flags on the .It lines of the man page's OPTIONS section.
std::set<std::string> man_options() {
    std::set<std::string> out;
    bool in_options = false;
    for (const std::string& line : lines(tooltest::slurp(man_page))) {
        // Every heading sets the flag anew, so the section ends at the next .Sh line.
        if (line.rfind(".Sh ", 0) == 0) in_options = line == ".Sh OPTIONS";
        if (!in_options || line.rfind(".It ", 0) != 0) continue;
        std::istringstream words(line.substr(4));
        // The Fl macro prints one dash itself, so one is put back here: ".It Fl h , Fl -help"
        // gives "-h" and "--help". Reading flag consumes the word after Fl, and other words are
        // passed over.
        for (std::string w, flag; words >> w;)
            if (w == "Fl" && words >> flag) out.insert("-" + flag);
    }
    return out;
}

// A set is sorted, so equal sets give equal strings, and a failed comparison shows both lists in
// full.
std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& x : s) out += x + " ";
    return out;
}

TEST(ManPage, LintsCleanWithMandocAndGroff) {
    Result lint = run({"mandoc", "-T", "lint", "-W", "warning", man_page});
    EXPECT_EQ(lint.status, 0) << lint.err;
    EXPECT_EQ(lint.out + lint.err, "");
    // With -z groff prints no formatted page, so whatever it writes is a diagnostic. The output is
    // checked beside the status because groff can warn and still exit with 0.
    Result groff = run({"groff", "-ww", "-z", "-mandoc", man_page});
    EXPECT_EQ(groff.status, 0) << groff.err;
    EXPECT_EQ(groff.out + groff.err, "");
}

TEST(ManPage, HasEverySection) {
    std::set<std::string> sections;
    for (const std::string& line : lines(tooltest::slurp(man_page)))
        if (line.rfind(".Sh ", 0) == 0) sections.insert(line.substr(4));
    for (const char* s : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MENUS", "INPUT SCRIPTS",
                          "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
        EXPECT_TRUE(sections.count(s)) << s;
}

TEST(ManPage, ListsEveryOptionOfHelpAndNoOther) {
    std::set<std::string> help = help_options(), man = man_options();
    // Without this, a help text that could not be read would give an empty set, which would match
    // an equally empty one from the man page.
    ASSERT_TRUE(help.count("--help")) << joined(help);
    EXPECT_EQ(joined(man), joined(help));
}

TEST(DesktopEntry, ValidatesClean) {
    Result r = run({"desktop-file-validate", desktop_entry});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

// What the completion offers for a command line whose last word is being
// typed, run in folder dir.
std::set<std::string> complete(const std::vector<std::string>& words, const std::string& dir,
                               const std::vector<std::string>& env = {}) {
    // Plays the part of bash: it sets the variables a completion function reads, calls the
    // function and prints its answers one to a line. {"vexa", "--sc"} becomes COMP_WORDS=( 'vexa'
    // '--sc' ) with COMP_CWORD=1. The list must not be empty, and no word may hold a single quote,
    // which would end the quoting.
    std::string script = "source '" + completion + "'\nCOMP_WORDS=(";
    for (const std::string& w : words) script += " '" + w + "'";
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_vexa\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    Result r = run({"bash", "--norc", "--noprofile", "-c", script}, dir, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // The exit status is that of the final printf, so an error inside the completion shows only
    // here.
    EXPECT_EQ(r.err, "");
    std::set<std::string> out;
    // With nothing to offer, printf still prints one blank line, which must not count as an
    // answer.
    for (const std::string& line : lines(r.out))
        if (!line.empty()) out.insert(line);
    return out;
}

TEST(Completion, OffersEveryOptionOfHelpAndNoOther) {
    TempDir dir;
    EXPECT_EQ(joined(complete({"vexa", "-"}, dir.path())), joined(help_options()));
}

// The last of words is the one being typed. Answers named in neither offered nor not_offered are
// not checked, so a case need not list everything.
struct CompletionCase {
    std::vector<std::string> words;
    std::vector<std::string> offered;
    std::vector<std::string> not_offered;
};

// GoogleTest finds this through the type's namespace, so it has to stay beside CompletionCase; it
// makes a failed case show its command line.
void PrintTo(const CompletionCase& c, std::ostream* os) {
    for (const std::string& w : c.words) *os << "'" << w << "' ";
}

// An empty last word stands for a cursor after a blank. After --open, "au" must still complete to
// a device, as that option takes no value, while in the last row "pty" belongs to --com1 and "--"
// asks for options again.
const CompletionCase completion_cases[] = {
    {{"vexa", "--sc"}, {"--script", "--scale"}, {"--size", "--open"}},
    {{"vexa", "--com1", ""}, {"auto", "pty", "loopback", "none"}, {"hello.txt", "--open"}},
    {{"vexa", "--com2", "/t"}, {"/tmp"}, {"pty"}},
    {{"vexa", ""}, {"auto", "pty"}, {"hello.txt", "--open"}},  // the device for COM1
    {{"vexa", "--open", "au"}, {"auto"}, {"pty"}},
    {{"vexa", "--com2", "lo"}, {"loopback"}, {"pty", "none"}},
    {{"vexa", "--script", ""}, {"hello.txt", "my script.txt", "sub"}, {"pty", "--open"}},
    {{"vexa", "--script", "my"}, {"my script.txt"}, {"hello.txt"}},
    {{"vexa", "--trace", "h"}, {"hello.txt"}, {"sub"}},
    {{"vexa", "--rsc-dir", ""}, {"sub"}, {"hello.txt"}},
    {{"vexa", "--scale", ""}, {"1", "2", "8"}, {"0", "9"}},
    {{"vexa", "--baud1", "11"}, {"115200"}, {"9600", "pty"}},
    {{"vexa", "--flow2", ""}, {"none", "rtscts", "xonxoff"}, {"pty", "hello.txt"}},
    {{"vexa", "--open", "--com1", "pty", "--"}, {"--com2", "--headless"}, {"pty"}},
};

class CompletionValues : public testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionValues, OfferTheValuesOfTheOptionBeforeThem) {
    const CompletionCase& c = GetParam();
    // Two files and a folder let the cases tell options that take a file from those that take a
    // folder; the blank in one name shows whether an answer is split into words.
    TempDir dir;
    tooltest::spit(dir / "hello.txt", "quit\n");
    tooltest::spit(dir / "my script.txt", "quit\n");
    ASSERT_EQ(run({"mkdir", dir / "sub"}).status, 0);
    std::set<std::string> got = complete(c.words, dir.path());
    for (const std::string& w : c.offered) EXPECT_TRUE(got.count(w)) << w << " in " << joined(got);
    for (const std::string& w : c.not_offered)
        EXPECT_FALSE(got.count(w)) << w << " in " << joined(got);
}

INSTANTIATE_TEST_SUITE_P(Words, CompletionValues, testing::ValuesIn(completion_cases));

// Profiles are the sections of the configuration file.
TEST(Completion, OffersTheProfilesOfTheConfigurationFile) {
    TempDir dir;
    ASSERT_EQ(run({"mkdir", dir / "vexa"}).status, 0);
    // The setting before the first heading must yield no profile, the blanks around uno must be
    // trimmed, and "[e x" must not be offered because its bracket never closes.
    tooltest::spit(dir / "vexa/vexa.conf", "baud1 9600\n[esp32]\nbaud1 115200\n  [ uno ]\n[e x\n");
    // Points the completion at this test's file, so the configuration of whoever runs the tests
    // has no effect.
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.path()};
    EXPECT_EQ(joined(complete({"vexa", "--profile", ""}, dir.path(), env)), "esp32 uno ");
    EXPECT_EQ(joined(complete({"vexa", "--profile", "u"}, dir.path(), env)), "uno ");
}

// The serial devices of this machine are offered by their full paths, and
// nothing else that starts as they do.
TEST(Completion, OffersTheSerialDevicesPresent) {
    TempDir dir;
    std::set<std::string> got = complete({"vexa", "--com1", "/dev/tty"}, dir.path());
    // The capital after tty takes in names such as ttyS0 and leaves out consoles such as tty1.
    // Where nothing matches, ls fails and prints nothing to stdout, so the loop below has no
    // device to check; for that reason its status is not tested.
    Result ls = run({"bash", "-c", "ls -d /dev/tty[A-Z]* 2>/dev/null"});
    for (const std::string& dev : lines(ls.out)) EXPECT_TRUE(got.count(dev)) << dev;
    for (const std::string& w : got) EXPECT_EQ(w.rfind("/dev/tty", 0), 0u) << w;
}

}  // namespace
