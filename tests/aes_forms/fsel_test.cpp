// The file selector: its path and name rules, and fsel_input run over a
// temporary folder tree, driven by clicks and keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/fsel_path.h"
#include "host/aes/object_tree.h"
#include "host/display/display.h"
#include "host/trace.h"
#include "host/vdi/vdi_host.h"
#include "tests/aes_forms/screen_probe.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"
#include "tests/support/screen_text.h"

namespace {

namespace fs = host::aes::fsel;

// ---------------------------------------------------------------------------
// Paths, names, wildcards

TEST(FselPath, DirectoryLinesMapOntoHostFolders) {
    // A folder that is not there shows that the mapping works on the text of the line and does not
    // need the folder to exist.
    const std::string cwd = "/nonexistent-vexa/u";
    // Each row is one directory line, the folder and pattern read from it, and the line that
    // results when that place is formatted again.
    struct Row {
        const char* line;
        const char* host_dir;
        const char* pattern;
        const char* written_back;
    } rows[] = {
        {"C:*.*", "/nonexistent-vexa/u", "*.*", "C:*.*"},
        {"*.*", "/nonexistent-vexa/u", "*.*", "C:*.*"},
        {"c:SUB\\*.TXT", "/nonexistent-vexa/u/SUB", "*.TXT", "C:SUB\\*.TXT"},
        {"C:\\DATA\\*.*", "/DATA", "*.*", "C:\\DATA\\*.*"},
        {"C:/DATA/A?.*", "/DATA", "A?.*", "C:\\DATA\\A?.*"},
        {"C:\\", "/", "*.*", "C:\\*.*"},
        {"C:", "/nonexistent-vexa/u", "*.*", "C:*.*"},
        {"C:..\\*.*", "/nonexistent-vexa", "*.*", "C:\\nonexistent-vexa\\*.*"},
        {"C:SUB\\..\\.\\X\\*.*", "/nonexistent-vexa/u/X", "*.*", "C:X\\*.*"},
        {"C:\\nonexistent-vexa\\u\\IN\\*.*", "/nonexistent-vexa/u/IN", "*.*", "C:IN\\*.*"},
        {"C:\\..\\..\\*.*", "/", "*.*", "C:\\*.*"},
        {"C:FILE.TXT", "/nonexistent-vexa/u", "FILE.TXT", "C:FILE.TXT"},
    };
    // Dots are resolved before formatting: C:SUB\..\.\X\*.* enters SUB, leaves it, stays and
    // enters X, giving C:X\*.*. A folder inside the working directory is written relative to it,
    // one outside is written from the root, and .. at the root stays there.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        fs::ParsedLine p = fs::parse_dir_line(row.line, cwd);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.place.host_dir, row.host_dir);
        EXPECT_EQ(p.place.pattern, row.pattern);
        // The fallback text turns a place that cannot be written into an ordinary mismatch that
        // shows in the failure message.
        EXPECT_EQ(fs::format_dir_line(p.place, cwd).value_or("(none)"), row.written_back);
    }
    // From the root as working directory, every folder is relative to it.
    fs::ParsedLine root = fs::parse_dir_line("C:\\DATA\\*.*", "/");
    EXPECT_EQ(fs::format_dir_line(root.place, "/").value_or(""), "C:DATA\\*.*");

    // Drive letters are taken in either case, so the small d is refused as another drive and not
    // as bad syntax; c: in the table above is accepted.
    for (const char* other : {"A:*.*", "d:\\X\\*.*"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(fs::parse_dir_line(other, cwd).error, "");
    }
    // A folder whose name DOS cannot carry cannot be written back.
    fs::Place bad{'C', "/x/we*rd", "*.*"};
    EXPECT_FALSE(fs::format_dir_line(bad, cwd).has_value());
}

TEST(FselPath, WildcardsMatchAsDosDoes) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    } rows[] = {
        {"*.*", "README", true},
        {"*.*", "a.txt", true},
        {"*.TXT", "a.txt", true},
        {"*.TXT", "a.doc", false},
        {"A?C", "abc", true},
        {"A?C", "abbc", false},
        {"*.", "README", true},
        {"*.", "A.TXT", false},
        {"R*.*", "readme", true},
        {"*X*", "box", true},
        {"*.T?T", "a.tXt", true},
        {"FILE.TXT", "file.txt", true},
        {"FILE.TXT", "file.txt2", false},
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybz", false},
    };
    // Case is ignored throughout. *.* takes names without a dot too, while *. takes just those.
    // With several stars each may swallow a stretch: in *a*b*c against xaybzc they take x, y and
    // z, and xaybz fails for want of a final c.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " " + row.name);
        EXPECT_EQ(fs::wildcard_match(row.pattern, row.name), row.match);
    }
}

// Bytes from 0x80 up pass, so UTF-8 names can be offered. Wildcards, separators, the control bytes
// tried here, the empty name and .. are refused.
TEST(FselPath, OnlyNamesDosCanCarry) {
    struct Row {
        std::string name;
        bool ok;
    } rows[] = {
        {"PLAIN.TXT", true}, {"with space", true}, {"caf\xC3\xA9", true}, {"\x80\xFF", true},
        {"st*r", false},     {"q?", false},        {"co:lon", false},     {"back\\slash", false},
        {"ctl\x01", false},  {"del\x7F", false},   {"", false},           {"..", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::dos_name_ok(row.name), row.ok);
    }
}

// ---------------------------------------------------------------------------
// The selector over a temporary tree

class Fsel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }

    // Moves the whole process into a new temporary folder, so C: without a backslash means that
    // folder. The old working directory is noted first for TearDown to return to.
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char tmpl[] = "/tmp/vexa-fsel-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_EQ(chdir(root_.c_str()), 0);
        // Besides plain files there are names the list must leave out: four with a character DOS
        // cannot carry and one starting with a dot.
        for (const char* f :
             {"A.TXT", "b.doc", "c.txt", "README", "caf\xC3\xA9.txt", "bad*name.txt", "co:lon.txt",
              "ctl\x01.txt", "back\\slash.txt", ".hidden"})
            touch(f);
        mkdir("SUB", 0755);
        mkdir("alpha", 0755);
        touch("SUB/INNER.TXT");
        touch("SUB/OTHER.DOC");
        // A pipe is neither a file nor a folder to choose, so it must not be offered.
        mkfifo("pipe", 0644);
        host::aes::forget_presses();
        host::trace_clear();
    }
    void TearDown() override {
        host::events().clear();
        // The process leaves the temporary folder before removing it, so that later tests have a
        // working directory that exists.
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void touch(const std::string& name) { std::ofstream(name) << "x"; }

    // What the selector offers when opened on the buffers, by text.
    static std::vector<std::string> offered(const char* path, const char* name = "") {
        // The preview gives each place to click with its text and rectangle, in the order of the
        // dialog: the buttons, then .., the folders and the files. It also leaves the selector
        // drawn, which the pixel tests rely on.
        std::vector<std::string> texts;
        for (const host::aes::ScriptTarget& t : fs::fsel_preview(path, name))
            texts.push_back(t.text);
        return texts;
    }
    static void click(const char* path, const std::string& text, int count = 1,
                      const char* name = "") {
        // The clicks are queued before the selector opens, so each place is looked up in a
        // preview. The path given must be the directory line as it will stand when the click is
        // read, not the one the run starts with. An unknown text fails the test and queues
        // nothing.
        for (const host::aes::ScriptTarget& t : fs::fsel_preview(path, name))
            if (t.text == text) {
                vexa_test::push_click(static_cast<int16_t>(t.rect.x + t.rect.w / 2),
                                      static_cast<int16_t>(t.rect.y + t.rect.h / 2), count);
                return;
            }
        ADD_FAILURE() << "no target " << text << " in " << path;
    }
    static void type(const std::string& s) {
        // Goes through unsigned char so that a byte from 0x80 up is not sign-extended: where char
        // is signed, 0xC3 would otherwise become the key 0xFFC3.
        for (char c : s) vexa_test::push_key(static_cast<uint16_t>(static_cast<unsigned char>(c)));
    }
    static bool message_shown(const std::string& text) {
        for (const std::string& line : host::trace_lines())
            if (line.rfind("v_gtext", 0) == 0 && line.find(text) != std::string::npos) return true;
        return false;
    }

    // Runs the selector on copies of the buffers; fills path and name.
    int16_t run(const char* start_path, const char* start_name = "") {
        // Both buffers are filled with a marker before the short strings go in, so a write past
        // the 80 bytes the selector may use shows up in guards_intact().
        std::memset(path, 0x5A, sizeof path);
        std::memset(name, 0x5A, sizeof name);
        std::strcpy(path, start_path);
        std::strcpy(name, start_name);
        // A value that is neither OK (1) nor Cancel (0), so a button left unset is noticed.
        button = -1;
        return fsel_input(path, name, &button);
    }
    bool guards_intact() const {
        // Looks at bytes 80 to 99 of both buffers, which have the same size. It holds only after
        // run() has put the marker there.
        for (std::size_t i = 80; i < sizeof path; ++i)
            if (path[i] != 0x5A || name[i] != 0x5A) return false;
        return true;
    }

    std::string old_cwd_, root_;
    char path[100];
    char name[100];
    int16_t button = -1;
};

TEST_F(Fsel, ListsFoldersFirstSortedAndSkipsWhatDosCannotName) {
    // The order ignores case: alpha comes before SUB although a capital S has the lower code.
    // c.txt precedes the accented name because a dot sorts before a letter.
    const std::vector<std::string> want = {"OK",    "Cancel", "..",    "alpha",           "SUB",
                                           "A.TXT", "b.doc",  "c.txt", "caf\xC3\xA9.txt", "README"};
    EXPECT_EQ(offered("C:*.*"), want);
    // Folders are marked on the screen, with a mark that shows; files are not.
    EXPECT_TRUE(aes_forms_test::text_in(host::aes::screen_rect(), "\x04 SUB"));
    int ink = 0;
    // Counts the rows of character 4 that have any pixel set. A blank glyph would let the screen
    // check above pass with no mark to be seen.
    for (uint8_t row : host::system_font().glyphs[4]) ink += row != 0;
    EXPECT_GT(ink, 0);
    EXPECT_TRUE(aes_forms_test::text_in(host::aes::screen_rect(), "  A.TXT"));
}

// The box that holds a white point: the first black pixel each way, with
// all four of its edges black from corner to corner.
bool framed_box_around(int x, int y, host::aes::GRect& box) {
    using aes_forms_test::all_of;
    using aes_forms_test::pixel;
    // Walks out from the point until it meets black or the screen's edge. The point itself must be
    // white; from a black one the walks stop at once and the box is 1 by 1.
    int l = x, r = x, t = y, b = y;
    while (l > 0 && pixel(l, y) == 0) --l;
    while (r < 639 && pixel(r, y) == 0) ++r;
    while (t > 0 && pixel(x, t) == 0) --t;
    while (b < 479 && pixel(x, b) == 0) ++b;
    auto g = [](int v) { return static_cast<int16_t>(v); };
    box = {g(l), g(t), g(r - l + 1), g(b - t + 1)};
    // The walks prove one black pixel on each side. Testing the four edges over their full length
    // also catches a frame that text has partly wiped out.
    return all_of({g(l), g(t), g(r - l + 1), 1}, 1) && all_of({g(l), g(b), g(r - l + 1), 1}, 1) &&
           all_of({g(l), g(t), 1, g(b - t + 1)}, 1) && all_of({g(r), g(t), 1, g(b - t + 1)}, 1);
}

TEST_F(Fsel, FieldsShowEveryEdgeAndMarksKeepOffTheBorder) {
    offered("C:*.*", "A.TXT");
    // Each line's frame, found from the blank row under the text's cells.
    for (const char* field : {"C:*.*", "A.TX"}) {
        SCOPED_TRACE(field);
        int x = 0, baseline = 0;
        ASSERT_TRUE(vexa_test::find_text(field, x, baseline));
        host::aes::GRect box;
        // Text cells are 16 high with the baseline 13 below their top, so with a baseline of 100
        // they fill rows 87 to 102 and this looks at row 103, two pixels left of the text.
        EXPECT_TRUE(framed_box_around(x - 2, baseline - 13 + 16, box));
        EXPECT_LT(box.x, x);
        EXPECT_GT(box.h, 16);
    }
    int x = 0, baseline = 0;
    // The folder mark's leftmost ink stands clear of the list's border.
    ASSERT_TRUE(vexa_test::find_text("\x04 SUB", x, baseline));
    const int mid = baseline - 13 + 8;  // the diamond's widest row
    int ink = x;
    while (aes_forms_test::pixel(ink, mid) == 0) ++ink;
    // Counts the white pixels between the mark's first black one and the next black one to its
    // left, which is the border.
    int gap = 0;
    while (aes_forms_test::pixel(ink - gap - 1, mid) == 0) ++gap;
    EXPECT_GE(gap, 2);
}

TEST_F(Fsel, WildcardFiltersFilesButNotFolders) {
    // b.doc and README go, while .. and both folders stay although they do not match *.TXT;
    // otherwise a filter would block the way to other folders.
    const std::vector<std::string> want = {"OK",  "Cancel", "..",    "alpha",
                                           "SUB", "A.TXT",  "c.txt", "caf\xC3\xA9.txt"};
    EXPECT_EQ(offered("C:*.TXT"), want);
}

TEST_F(Fsel, ClickAFileThenOk) {
    click("C:*.*", "b.doc");
    click("C:*.*", "OK");
    // fsel_input returns 1 whether OK or Cancel ended it, so the choice is read from button. The
    // offered name OLD is replaced by the file clicked.
    EXPECT_EQ(run("C:*.*", "OLD"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_STREQ(path, "C:*.*");
    EXPECT_STREQ(name, "b.doc");
}

TEST_F(Fsel, DoubleClickOnAFileIsOk) {
    click("C:*.*", "c.txt", 2);
    EXPECT_EQ(run("C:*.*"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_STREQ(name, "c.txt");
    // The pair of clicks ends the selector without OK, and neither of them may be left over for
    // whatever reads input next.
    EXPECT_TRUE(host::events().empty());
}

TEST_F(Fsel, WalksIntoAFolderAndOutAgain) {
    click("C:*.*", "SUB");
    // By the time this click is read the selector shows SUB, so the place is looked up there.
    click("C:SUB\\*.*", "INNER.TXT");
    click("C:SUB\\*.*", "OK");
    EXPECT_EQ(run("C:*.*"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_STREQ(path, "C:SUB\\*.*");
    EXPECT_STREQ(name, "INNER.TXT");

    click("C:SUB\\*.*", "..");
    click("C:*.*", "Cancel");
    EXPECT_EQ(run("C:SUB\\*.TXT"), 1);
    EXPECT_EQ(button, 0);
    EXPECT_STREQ(path, "C:*.TXT");  // the wildcard goes along

    // Above the working directory the line names the folder from the root.
    std::string parent = root_.substr(0, root_.rfind('/'));
    std::string want = "C:";
    for (char c : parent) want += c == '/' ? '\\' : c;
    want += "\\*.*";
    click("C:*.*", "..");
    vexa_test::push_key(0x011B);  // Esc: an empty selection
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run("C:*.*"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_EQ(std::string(path), want);
}

TEST_F(Fsel, DoubleClickOnAFolderWalksOnlyOnce) {
    // The first click already enters SUB. The second must be swallowed, or it would land on
    // whatever SUB's list shows at the same spot.
    click("C:*.*", "SUB", 2);
    click("C:SUB\\*.*", "Cancel");
    EXPECT_EQ(run("C:*.*"), 1);
    // A walk into a folder is written back on Cancel as well, so the caller's path follows it.
    EXPECT_STREQ(path, "C:SUB\\*.*");
}

TEST_F(Fsel, TypingIntoTheSelectionLine) {
    vexa_test::push_key(0x011B);  // Esc clears what was offered
    type("NEW.TXT");
    // Removes the last T, leaving NEW.TX, and the X typed next makes NEW.TXX.
    vexa_test::push_key(0x0E08);  // Backspace
    type("X");
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run("C:*.*", "OLD.TXT"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_STREQ(name, "NEW.TXX");

    // A typed wildcard becomes the directory line's.
    type("*.DOC");
    // This Return refilters the list and leaves the selector open. The click is therefore looked
    // up under *.DOC, and a second Return is needed to accept.
    vexa_test::push_key(0x1C0D);
    click("C:*.DOC", "b.doc");
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run("C:*.*"), 1);
    EXPECT_STREQ(path, "C:*.DOC");
    EXPECT_STREQ(name, "b.doc");
}

// Return in the directory line reads the folder and does not end the selector. The name typed
// afterwards need not exist there.
TEST_F(Fsel, TypingIntoTheDirectoryLine) {
    vexa_test::push_key(0x0F09);  // Tab: to the directory line
    vexa_test::push_key(0x011B);
    type("C:SUB\\*.DOC");
    vexa_test::push_key(0x1C0D);  // read it
    vexa_test::push_key(0x0F09);  // back to the selection
    type("Z");
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run("C:*.*"), 1);
    EXPECT_EQ(button, 1);
    EXPECT_STREQ(path, "C:SUB\\*.DOC");
    EXPECT_STREQ(name, "Z");
}

TEST_F(Fsel, CancelAndUnusableBuffers) {
    click("C:*.*", "Cancel");
    EXPECT_EQ(run("C:*.*", "KEEP.ME"), 1);
    EXPECT_EQ(button, 0);
    EXPECT_STREQ(path, "C:*.*");
    EXPECT_STREQ(name, "KEEP.ME");

    char empty[80] = "";
    char blanks[80] = "   ";
    char n[80] = "";
    // None of the calls below has input queued: a blank or null path, a null name or a null button
    // must be turned down with 0 before the selector waits for anything.
    int16_t b = 7;
    EXPECT_EQ(fsel_input(empty, n, &b), 0);
    EXPECT_EQ(fsel_input(blanks, n, &b), 0);
    EXPECT_EQ(fsel_input(nullptr, n, &b), 0);
    char p[80] = "C:*.*";
    EXPECT_EQ(fsel_input(p, nullptr, &b), 0);
    EXPECT_EQ(fsel_input(p, n, nullptr), 0);
}

TEST_F(Fsel, OtherDrivesAreNotReady) {
    vexa_test::push_key(0x1C0D);  // refused: nothing to choose from
    // The refused Return leaves the selector open, and Cancel ends it with the path as it came in.
    click("A:*.*", "Cancel");
    EXPECT_EQ(run("A:*.*", "X"), 1);
    EXPECT_EQ(button, 0);
    EXPECT_STREQ(path, "A:*.*");
    EXPECT_TRUE(message_shown("Drive A: is not ready."));
}

TEST_F(Fsel, NeverWritesMoreThanTheBuffersHold) {
    // Folders of 20 characters: three fit into a directory line, the fourth does not.
    const std::string d(20, 'D');
    std::string rel;
    for (int i = 0; i < 4; ++i) {
        // rel grows by one level at a time, so the parent exists when mkdir is called.
        rel += (i ? "/" : "") + d;
        ASSERT_EQ(mkdir(rel.c_str(), 0755), 0);
    }
    const std::string three = "C:" + d + "\\" + d + "\\" + d + "\\*.*";
    ASSERT_LE(three.size(), 79u);
    click(three.c_str(), d);  // not entered
    click(three.c_str(), "Cancel");
    EXPECT_EQ(run(three.c_str()), 1);
    EXPECT_EQ(std::string(path), three);
    EXPECT_TRUE(message_shown("too long"));
    EXPECT_TRUE(guards_intact());

    // OK is refused while the folder and the name would not fit together.
    host::trace_clear();
    // The folder part takes 65 characters, so a name of 20 would make 85, over the 79 allowed.
    type(std::string(20, 'N'));
    vexa_test::push_key(0x1C0D);
    click(three.c_str(), "Cancel");
    EXPECT_EQ(run(three.c_str()), 1);
    EXPECT_EQ(button, 0);
    EXPECT_TRUE(message_shown("too long"));
    EXPECT_TRUE(guards_intact());

    // Buffers without a NUL in their 80 bytes are read as 79 characters.
    std::memset(path, 0, sizeof path);
    std::strcpy(path, "C:*.*");
    // Overwrites the terminator too, leaving 80 bytes without a NUL. The one at the very end stops
    // strlen inside the array even if the selector were to write none.
    std::memset(name, 'Q', sizeof name);
    name[99] = '\0';
    click("C:*.*", "Cancel");
    EXPECT_EQ(fsel_input(path, name, &button), 1);
    EXPECT_EQ(std::strlen(name), 79u);
}

}  // namespace
