// The generated glyph table against the installed font, converted again here
// with pcf2bdf, and the converter's refusal of broken fonts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "host/vdi/vdi_host.h"

namespace {

std::string temp_dir() {
    // mkdtemp writes the real name over the X's, so the template has to be a writable array. On
    // failure the result is an empty string, which the tests check before they use the path.
    char tmpl[] = "/tmp/vexa_font_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int run(const std::string& command) {
    // system returns a wait status, not the exit code, so it is unpacked here. A command that did
    // not exit normally gives -1, which differs from the 0 or 1 the tests expect.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct BdfGlyph {
    std::string name;
    std::vector<unsigned> rows;
};

// Glyphs of a BDF font whose characters all fill their cell (BBX 8 16 0 -4).
std::map<int, BdfGlyph> read_bdf(const std::string& text) {
    std::map<int, BdfGlyph> glyphs;
    std::istringstream in(text);
    std::string line, name;
    // code and name are carried over from their own lines, so both must come before the BITMAP
    // line that stores the glyph.
    int code = -1;
    while (std::getline(in, line)) {
        if (line.rfind("STARTCHAR ", 0) == 0) name = line.substr(10);
        if (line.rfind("ENCODING ", 0) == 0) code = std::stoi(line.substr(9));
        if (line.rfind("BBX ", 0) == 0) {
            EXPECT_EQ(line, "BBX 8 16 0 -4") << "code " << code;
        }
        if (line == "BITMAP") {
            BdfGlyph g{name, {}};
            // r < 16 is tested first, so the line after the sixteenth row is left for the outer
            // loop. If the text ends early, the glyph has fewer rows.
            for (int r = 0; r < 16 && std::getline(in, line); ++r)
                g.rows.push_back(static_cast<unsigned>(std::stoul(line, nullptr, 16)));
            glyphs[code] = g;
        }
    }
    return glyphs;
}

TEST(SystemFont, TableEqualsTheInstalledFontInCodePage437Order) {
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string bdf = dir + "/font.bdf";
    ASSERT_EQ(run(std::string(VEXA_PCF2BDF) + " -o " + bdf + " " + VEXA_SYSTEM_FONT), 0);
    const std::map<int, BdfGlyph> font = read_bdf(read_file(bdf));
    // A code absent from the font is expected to be blank in the table, so a parse that found too
    // few glyphs has to stop the test here.
    ASSERT_GE(font.size(), 250u);
    const host::SystemFont& f = host::system_font();
    EXPECT_EQ(f.cell_w, 8);
    EXPECT_EQ(f.cell_h, 16);
    EXPECT_EQ(f.ascent, 14);  // GEM's height through the baseline, not the BDF's 12
    for (int code = 0; code < 256; ++code) {
        auto it = font.find(code);
        for (int r = 0; r < 16; ++r) {
            const unsigned want = it == font.end() ? 0u : it->second.rows[r];
            ASSERT_EQ(f.glyphs[code][r], want) << "code " << code << " row " << r;
        }
    }
    // Code page 437 puts the sharp s at 0xE1 and the box corner at 0xC9.
    EXPECT_EQ(font.at(0xE1).name, "germandbls");
    EXPECT_EQ(font.at('A').name, "A");
    std::remove(bdf.c_str());
    rmdir(dir.c_str());
}

// A minimal font the converter accepts: every code 0x20..0xFF, 8 x 16.
std::string good_font(const std::function<std::string(int code)>& bitmap_of = {}) {
    // Header and loop must agree: 0x20..0xFF is 255 - 32 + 1 = 224 characters, and an ascent of 12
    // plus a descent of 4 makes 16 rows. bitmap_of, when given, has to return 16 lines, each ended
    // by a newline.
    std::string s =
        "STARTFONT 2.1\nFONT test\nSIZE 16 72 72\nFONTBOUNDINGBOX 8 16 0 -4\n"
        "STARTPROPERTIES 4\nCHARSET_REGISTRY \"IBM\"\nCHARSET_ENCODING \"CP437\"\n"
        "FONT_ASCENT 12\nFONT_DESCENT 4\nENDPROPERTIES\nCHARS 224\n";
    for (int c = 0x20; c <= 0xFF; ++c) {
        s += "STARTCHAR c" + std::to_string(c) + "\nENCODING " + std::to_string(c) +
             "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
        if (bitmap_of) {
            s += bitmap_of(c);
        } else {
            for (int r = 0; r < 16; ++r) s += (r == 11 ? "FF\n" : "00\n");
        }
        s += "ENDCHAR\n";
    }
    return s + "ENDFONT\n";
}

std::string replace_once(std::string s, const std::string& from, const std::string& to) {
    // Changes the first match and returns s as it came when there is none. s is a copy, so the
    // caller's font stays intact for the next case.
    std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(SystemFont, ConverterRefusesBrokenFontsWithAClearMessage) {
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string good = good_font();
    // Replacing the first match makes an edit such as FF to FG hit character 0x20, while ENCODING
    // 65 picks out one code. Moving 65 to 300 leaves 0x41 undefined, and turning 66 into 65
    // defines 65 twice. A descent of 2 gives 12 + 2 = 14 rows, and an offset of 1 puts the box on
    // columns 1..8 of a cell that has 0..7.
    struct Case {
        const char* what;
        std::string bdf;  // empty: no file at all
        const char* message;
    } cases[] = {
        {"missing file", "", "cannot open"},
        {"not a BDF file", "PK\x03\x04 not a font\n", "not a BDF font"},
        {"another code page", replace_once(good, "\"CP437\"", "\"1\""), "code page 437"},
        {"cell not 16 high", replace_once(good, "FONT_DESCENT 4", "FONT_DESCENT 2"), "not 16"},
        {"cut short", good.substr(0, good.size() / 2), "file ends"},
        {"no ENDFONT", replace_once(good, "ENDFONT", ""), "ENDFONT"},
        {"bad hex digit", replace_once(good, "FF\n", "FG\n"), "hex"},
        {"a printable character missing", replace_once(good, "ENCODING 65\n", "ENCODING 300\n"),
         "0x41"},
        {"character twice", replace_once(good, "ENCODING 66\n", "ENCODING 65\n"), "twice"},
        {"character 9 wide", replace_once(good, "DWIDTH 8 0", "DWIDTH 9 0"), "not 8 wide"},
        {"glyph outside its cell", replace_once(good, "BBX 8 16 0 -4", "BBX 8 16 1 -4"), "outside"},
        {"short bitmap line", replace_once(good, "FF\n", "F\n"), "hex bytes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string in = dir + "/in" + std::to_string(n) + ".bdf";
        const std::string out = dir + "/out" + std::to_string(n) + ".cpp";
        // The increment comes last so that the three file names of a case share one number.
        const std::string err = dir + "/err" + std::to_string(n++);
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the converter starts.
        if (!c.bdf.empty()) std::ofstream(in) << c.bdf;
        EXPECT_EQ(run(std::string(VEXA_BDF2CPP) + " " + in + " " + out + " 2>" + err), 1) << c.what;
        const std::string message = read_file(err);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("bdf2cpp: error:"), std::string::npos) << c.what;
        EXPECT_FALSE(std::ifstream(out).good()) << c.what << ": no output is left behind";
        std::remove(in.c_str());
        std::remove(err.c_str());
    }

    // The good font converts, glyph rows placed by the box's offsets.
    const std::string in = dir + "/good.bdf";
    const std::string out = dir + "/good.cpp";
    std::ofstream(in) << good_font([](int c) {
        std::string rows;
        // One marked row, the top of 'A', shows both the place of the code and the order of rows
        // in the output.
        for (int r = 0; r < 16; ++r) rows += (r == 0 && c == 'A' ? "81\n" : "00\n");
        return rows;
    });
    ASSERT_EQ(run(std::string(VEXA_BDF2CPP) + " " + in + " " + out), 0);
    const std::string cpp = read_file(out);
    EXPECT_NE(cpp.find("const int ascent = 12;"), std::string::npos);
    EXPECT_NE(cpp.find("{0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "
                       "0x00, 0x00, 0x00, 0x00, 0x00},  // 0x41"),
              std::string::npos);
    // The font starts at 0x20, so 0x07 has no glyph; the converter must accept that and emit a
    // blank entry.
    EXPECT_NE(cpp.find("// 0x07 (blank)"), std::string::npos);
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir.c_str());
}

}  // namespace
