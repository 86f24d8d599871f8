// The readable source: source -> binary -> source round trips, the binary
// layout the builder writes, and bad source refused with its line numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/aes/resource_file.h"
#include "rsc/rsc_source.h"
#include "tests/rsc/rsc_test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A failed parse is recorded but does not stop the test: the caller goes on with an empty Model,
// and its own comparisons then fail as well. Only the first error is shown.
rsctool::Model parse_ok(const std::string& text) {
    std::vector<std::string> errors;
    auto m = rsctool::parse_source(text, errors);
    EXPECT_TRUE(m) << (errors.empty() ? "" : errors[0]);
    return m ? *m : rsctool::Model{};
}

// write_binary reports failure by returning no bytes and filling error, so an empty result is the
// sign to test for.
Bytes build_ok(const rsctool::Model& m) {
    std::string error;
    Bytes b = rsctool::write_binary(m, error);
    EXPECT_FALSE(b.empty()) << error;
    return b;
}

// source -> model -> binary -> model -> source -> model -> binary: the
// models agree and the second binary is the first, byte for byte.
void expect_round_trip(const std::string& source) {
    rsctool::Model a = parse_ok(source);
    Bytes first = build_ok(a);
    std::string error;
    auto b = rsctool::read_binary(first, error);
    ASSERT_TRUE(b) << error;
    // The model read back from the binary must equal the one parsed from the text, so nothing the
    // source can say may be lost or altered in the file.
    EXPECT_EQ(*b, a);
    std::string printed = rsctool::print_source(*b);
    rsctool::Model c = parse_ok(printed);
    EXPECT_EQ(c, a) << printed;
    EXPECT_EQ(build_ok(c), first);
    // Printing must be stable: text that came from print_source, once parsed, prints as itself
    // again.
    EXPECT_EQ(rsctool::print_source(c), printed);
}

TEST(Source, VexaRoundTripsAndIsWhatTheBuildWrote) {
    std::string source = rsc_test::read_text(rsc_test::source_path());
    ASSERT_FALSE(source.empty());
    expect_round_trip(source);
    // The library linked into this test and the file left in the build folder must agree byte for
    // byte, so a VEXA.RSC that was not rebuilt after a change of source or builder fails here.
    EXPECT_EQ(build_ok(parse_ok(source)), rsc_test::read_bytes(rsc_test::built_path()));
}

// Every form the source can take.
const char kEverything[] =
    "tree 0   # comment\n"
    "  0 box at=0,0 size=40,10 flags=0x0200|0x4000 state=OUTLINED|SHADOWED frame=-2 color=0x1181\n"
    "    1 boxchar at=1,1 size=2,1 char='A' frame=1 color=0x1100\n"
    "    2 boxchar at=3,1 size=2,1 char=0x12\n"
    "    3 boxchar at=5,1 size=2,1 char='#'\n"
    "    4 ftext \"Name: \\\"x\\\"\\x81\" ext=7 at=1,2 size=20,1 flags=EDITABLE tmpl=\"____\" "
    "valid=\"XXXX\" font=5 just=right color=0x1180 frame=-1 junk=3,4\n"
    "    5 fboxtext \"\" at=1,3 size=8,1 just=center\n"
    "    6 icon \"Disk\" at=22,1 size=4,3 ibchar=0x1041 charpos=3,4 picture=0,0,20,2 "
    "label=0,16,32,8\n"
    "        |ooooooooooooooooooooxxxxxxxxxxxx|\n"
    "        |o##################o....xxxx....|\n"
    "    7 image at=30,1+3 size=2-1,1 color=3 pos=1,2\n"
    "        |#..............................#|   # right edge\n"
    "    8 image at=33,1 size=1,1 wb=3 hl=1 bytes=A0B1C2\n"
    "    9 userdef at=34,1 size=1,1 value=0xDEADBEEF\n"
    "    10 33 at=35,1 size=1,1 value=0x00000007\n"
    "    11 ibox at=1,5 size=30,3 flags=TOUCHEXIT|HIDETREE\n"
    "      12 button \"Go\" at=0,0 size=4,1 flags=SELECTABLE|RBUTTON state=CROSSED|CHECKED|0x0100\n"
    "      13 title \" T \" at=5,0 size=3,1 state=SELECTED|DISABLED\n"
    "    14 string \"end\" at=80,25 size=80-3,25+128\n"
    "tree 1\n"
    "  0 ibox size=10,10 links=-1,2,1\n"
    "  1 string \"second\" links=0,-1,-1\n"
    "  2 string \"first\" links=1,-1,-1\n"
    "string 0 \"[1][joined \" \"parts][ OK ]\"\n"
    "string 1 \"\"\n"
    "freeimage 0 color=2\n"
    "    |.#.#.#.#.#.#.#.#|\n"
    "freeimage 1 wb=0 hl=0\n";

// The text holds nested objects, explicit links, both ways of giving image data and free strings
// and images, so a new form of the source language belongs in kEverything to be covered here.
TEST(Source, EveryFormRoundTrips) { expect_round_trip(kEverything); }

TEST(Source, BuilderWritesTheStandardLayout) {
    // The indexes below follow the order of kEverything. Its tree 0 has the objects 0 to 14, so
    // tree 1 starts at 15 in the file's single object array. Adding an object to the text shifts
    // these numbers.
    Bytes b = build_ok(parse_ok(kEverything));
    std::string error;
    auto f = host::aes::rsc::parse_resource(b, error);
    ASSERT_TRUE(f) << error;
    using rsc_test::word;
    EXPECT_EQ(word(b, 12), 36);        // strings right after the header
    EXPECT_EQ(word(b, 34), b.size());  // rsh_rssize
    EXPECT_EQ(f->trees.size(), 2u);
    EXPECT_EQ(f->tedinfos.size(), 2u);
    EXPECT_EQ(f->iconblks.size(), 1u);
    EXPECT_EQ(f->bitblks.size(), 4u);  // two in objects, two free
    // Free images are indexes into the same table as the images of objects. Objects 7 and 8 take
    // entries 0 and 1, which leaves 2 and 3.
    EXPECT_EQ(f->free_images, (std::vector<int>{2, 3}));
    const auto& o = f->objects;
    // The numeric flags 0x0200|0x4000 must arrive as their plain sum.
    EXPECT_EQ(o[0].flags, 0x4200);
    // OUTLINED is 0x10 and SHADOWED is 0x20.
    EXPECT_EQ(o[0].state, 0x0030);
    EXPECT_EQ(o[0].obspec, 0x00FE1181u);  // thickness -2 in the second byte
    EXPECT_EQ(o[1].obspec, 0x41011100u);  // the character in the top byte
    // The ext=7 setting goes in the high byte of the type, above the object type itself, 29 for an
    // ftext.
    EXPECT_EQ(o[4].type, (7 << 8) | 29);
    EXPECT_EQ(o[7].y, 0x0301);   // 1 cell + 3 pixels
    EXPECT_EQ(o[7].w, 0xFF02);   // 2 cells - 1 pixel
    // The low byte 0x19 is the 25 cells. The high byte 0x80 would be -128 as a signed byte but
    // stands for +128, which is why the source refuses an adjustment of -128.
    EXPECT_EQ(o[14].h, 0x8019);  // +128 pixels
    EXPECT_EQ(o[14].flags & LASTOB, LASTOB);
    // Object 2 of tree 1, the last in the array. LASTOB goes by position and not by links: this
    // object is the first child in the chain.
    EXPECT_EQ(o[15 + 2].flags & LASTOB, LASTOB);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(o[i].flags & LASTOB, 0) << i;
    const auto& ted = f->tedinfos[0];
    // The escapes \" and \x81 must have become single bytes in the file.
    EXPECT_EQ(host::aes::rsc::file_string(b, ted.ptext), "Name: \"x\"\x81");
    // Lengths count the closing NUL: the text has 10 characters and the template has 4.
    EXPECT_EQ(ted.txtlen, 11);
    EXPECT_EQ(ted.tmplen, 5);
    // Standard format, low byte first: pixel 0 is the top bit of the first word.
    const auto& img = f->bitblks[0];
    // The row is 32 pixels wide, so two words or 4 bytes. Its last pixel is the lowest bit of the
    // second word, 0x0001, stored as 01 00.
    EXPECT_EQ(img.wb, 4);
    ASSERT_EQ(host::aes::rsc::image_bytes(img), 4u);
    EXPECT_EQ(b[img.pdata + 0], 0x00);
    EXPECT_EQ(b[img.pdata + 1], 0x80);
    EXPECT_EQ(b[img.pdata + 2], 0x01);
    EXPECT_EQ(b[img.pdata + 3], 0x00);
    const auto& icon = f->iconblks[0];
    // The first icon row is 20 'o' followed by 12 'x'. Its first word is therefore all 'o'; its
    // second has 4 'o' in the top bits, mask 0xF000, and 12 'x' below them, image 0x0FFF.
    EXPECT_EQ(icon.wicon, 20);
    EXPECT_EQ(icon.hicon, 2);
    EXPECT_EQ(rsc_test::word(b, icon.pmask), 0xFFFF);      // 'o' and '#' are mask
    EXPECT_EQ(rsc_test::word(b, icon.pdata), 0x0000);      // 'o' is no image
    EXPECT_EQ(rsc_test::word(b, icon.pdata + 2), 0x0FFF);  // 'x' is image without mask
    EXPECT_EQ(rsc_test::word(b, icon.pmask + 2), 0xF000);
}

TEST(Source, RealFilesRoundTrip) {
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    for (const char* name : rsc_test::kRealFiles) {
        SCOPED_TRACE(name);
        // The original bytes are not compared with the rebuilt ones, only the models read from
        // each, because another tool may have laid out the same content in a different order.
        Bytes original = rsc_test::read_bytes(rsc_test::real_dir() + "/" + name);
        std::string error;
        auto m = rsctool::read_binary(original, error);
        ASSERT_TRUE(m) << error;
        std::string text = rsctool::print_source(*m);
        EXPECT_EQ(parse_ok(text), *m);
        auto again = rsctool::read_binary(build_ok(*m), error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(*again, *m);
    }
}

// ---------------------------------------------------------------------------
// Bad source

struct BadSource {
    // Also becomes the test's name, so it must stay unique once its spaces and signs are turned
    // into underscores.
    const char* name;
    const char* text;
    // Counted from 1, the line the first error must name.
    int line;
    // A part of the message, not the whole of it.
    const char* why;
};

// The expected line is not always where the parser can first notice the fault. An empty tree is
// reported where the next tree begins, but an image without rows, or an icon whose rows do not
// match its picture, is reported at the object's own line. With links on some objects, the line is
// that of the object that lacks them.
const BadSource kBad[] = {
    {"unknown type", "tree 0\n  0 buton size=1,1\n", 2, "unknown object type"},
    {"object out of order", "tree 0\n  0 ibox\n    2 box\n", 3, "out of order"},
    {"second root", "tree 0\n  0 ibox\n  1 box\n", 3, "one root"},
    {"tree out of order", "tree 1\n", 1, "out of order"},
    {"string out of order", "tree 0\n  0 ibox\nstring 1 \"x\"\n", 3, "out of order"},
    {"object before a tree", "  0 ibox\n", 1, "must follow a tree"},
    {"no trees", "# nothing\n", 1, "no trees"},
    {"empty tree", "tree 0\ntree 1\n  0 box\n", 2, "no objects"},
    {"unknown line", "tree 0\n  0 box\nicon 3\n", 3, "unknown line"},
    {"LASTOB given", "tree 0\n  0 box flags=EXIT|LASTOB\n", 2, "set by the builder"},
    {"INDIRECT given", "tree 0\n  0 box flags=INDIRECT\n", 2, "cannot be stored"},
    {"INDIRECT as a number", "tree 0\n  0 box flags=0x100\n", 2, "cannot be given"},
    {"unknown flag", "tree 0\n  0 box flags=EXITT\n", 2, "unknown flags 'EXITT'"},
    {"unknown state", "tree 0\n  0 box state=GREY\n", 2, "unknown state 'GREY'"},
    {"text never closed", "tree 0\n  0 string \"abc\n", 2, "no closing quote"},
    {"unknown escape", "tree 0\n  0 string \"a\\qb\"\n", 2, "unknown escape"},
    {"NUL in a text", "tree 0\n  0 string \"a\\x00\"\n", 2, "unknown escape"},
    {"cells too many", "tree 0\n  0 box at=300,0\n", 2, "cell counts"},
    {"adjustment too small", "tree 0\n  0 box at=1-128,0\n", 2, "cell counts"},
    {"one coordinate", "tree 0\n  0 box size=4\n", 2, "cell counts"},
    {"number out of range", "tree 0\n  0 box frame=200\n", 2, "from -128 to 127"},
    {"unknown setting", "tree 0\n  0 box colour=1\n", 2, "unknown setting 'colour'"},
    {"text on a box", "tree 0\n  0 box \"x\"\n", 2, "takes no text"},
    {"string without text", "tree 0\n  0 ibox\n    1 string at=0,0\n", 3, "needs its text"},
    {"stray word", "tree 0\n  0 box wide\n", 2, "unexpected word"},
    {"tab indent", "tree 0\n\t0 box\n", 2, "tabs"},
    {"row without an image", "tree 0\n  0 box\n  |#...............|\n", 3, "must follow an image"},
    {"row not closed", "tree 0\n  0 image\n  |#...\n", 3, "must end with '|'"},
    {"row of odd width", "tree 0\n  0 image\n  |#...|\n", 3, "16-pixel words"},
    {"rows of two widths",
     "tree 0\n  0 image\n  |................|\n  |................................|\n", 4,
     "as wide as the first"},
    {"bad row character", "tree 0\n  0 image\n  |....o...........|\n", 3, "only '.' and '#'"},
    {"image without rows", "tree 0\n  0 ibox\n    1 image\n    2 box\n", 3, "needs rows"},
    {"image bytes of the wrong length", "tree 0\n  0 image wb=2 hl=2 bytes=0102\n", 2,
     "wb times hl"},
    {"icon rows not its size", "tree 0\n  0 icon picture=0,0,16,3\n    |################|\n", 2,
     "must match its picture"},
    {"links on some objects", "tree 0\n  0 ibox\n    1 box links=0,-1,-1\n", 2,
     "on every object of a tree or on none"},
};

// Adds nothing to the base class; it exists so that TEST_P has a suite to carry the BadSource
// parameter.
class Bad : public ::testing::TestWithParam<BadSource> {};

TEST_P(Bad, IsRefusedAtItsLine) {
    const BadSource& c = GetParam();
    std::vector<std::string> errors;
    EXPECT_FALSE(rsctool::parse_source(c.text, errors));
    // Must be an ASSERT, since the lines below read errors[0].
    ASSERT_FALSE(errors.empty());
    std::string expected = std::to_string(c.line) + ": ";
    // rfind with position 0 can match at the start of the text and nowhere else, so it is a prefix
    // test. With find, an expected "2: " would also be met by "12: ".
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
}

// GoogleTest accepts only letters, digits and underscores in these names, so "NUL in a text"
// becomes NUL_in_a_text. The cast is needed because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Sources, Bad, ::testing::ValuesIn(kBad), [](const auto& info) {
    std::string n;
    for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

TEST(Source, ReportsEveryBadLine) {
    std::vector<std::string> errors;
    EXPECT_FALSE(rsctool::parse_source(
        "tree 0\n  0 ibox\n    1 box frame=x\n    2 box colour=1\n    3 string \"ok\"\n", errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("3: ", 0), 0u);
    EXPECT_EQ(errors[1].rfind("4: ", 0), 0u);
}

TEST(Source, LinksTheLoaderWouldRefuseAreNotWritten) {
    // Links are next, head, tail. Object 1 names itself as its next instead of its parent 0, so a
    // walk over the children of the root would never end. The parser takes this, and it is
    // write_binary that must refuse it.
    rsctool::Model m = parse_ok("tree 0\n  0 ibox links=-1,1,1\n  1 box links=1,-1,-1\n");
    std::string error;
    EXPECT_TRUE(rsctool::write_binary(m, error).empty());
    EXPECT_NE(error.find("would not load"), std::string::npos) << error;
}

TEST(Source, AFileOverSixtyFourKilobytesIsRefused) {
    rsctool::Model m = parse_ok("tree 0\n  0 ibox\n");
    // The string is put straight into the model, which avoids a 70000-character source line.
    // Offsets and the file size in the header are 16-bit words, so a larger file could not be
    // described.
    m.strings.push_back(std::string(70000, 'x'));
    std::string error;
    EXPECT_TRUE(rsctool::write_binary(m, error).empty());
    EXPECT_NE(error.find("at most 65535"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// The tools themselves

struct RunResult {
    // The exit code of the command, or -1 if it could not be started or did not exit normally.
    int status;
    std::string output;
};

RunResult run(const std::string& command) {
    RunResult r{-1, {}};
    // Error output is merged into the pipe, so messages are caught wherever a tool prints them.
    // The shell splits the command at spaces, so the paths put into it must hold none.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose gives a wait status and not an exit code; WEXITSTATUS has a meaning only when
    // WIFEXITED holds.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives each test a temporary folder of its own, removed with its content afterwards, so tests
// that run in parallel do not meet each other's files.
class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/rsc_tools_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before a tool is run on it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(Tools, BuilderNamesTheFileAndLineAndWritesNothing) {
    std::string src = write("bad.rsrc", "tree 0\n  0 ibox\n    1 buton\n");
    std::string out = dir_ + "/OUT.RSC";
    RunResult r = run(std::string(RSCBUILD_PATH) + " " + src + " " + out);
    EXPECT_EQ(r.status, 1);
    // The message has the form file:line: text, with the path just as it was given on the command
    // line.
    EXPECT_NE(r.output.find(src + ":3: unknown object type"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
    // No half-written file may be left under the temporary name either.
    EXPECT_FALSE(fs::exists(out + ".tmp"));
}

// Runs the tools as separate programs and compares their output with what the library linked into
// this test gives for the same text.
TEST_F(Tools, BuildAndDumpAgreeWithTheLibrary) {
    std::string src = write("all.rsrc", kEverything);
    std::string out = dir_ + "/ALL.RSC";
    RunResult b = run(std::string(RSCBUILD_PATH) + " " + src + " " + out);
    ASSERT_EQ(b.status, 0) << b.output;
    Bytes built = rsc_test::read_bytes(out);
    EXPECT_EQ(built, build_ok(parse_ok(kEverything)));
    RunResult d = run(std::string(RSCDUMP_PATH) + " " + out);
    ASSERT_EQ(d.status, 0) << d.output;
    EXPECT_EQ(d.output, rsctool::print_source(parse_ok(kEverything)));
    // 30 bytes end inside the 36-byte header, so rscdump has to refuse the file before it follows
    // an offset.
    Bytes cut(built.begin(), built.begin() + 30);
    std::ofstream(dir_ + "/CUT.RSC", std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    RunResult bad = run(std::string(RSCDUMP_PATH) + " " + dir_ + "/CUT.RSC");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("shorter than its header"), std::string::npos) << bad.output;
}

}  // namespace
