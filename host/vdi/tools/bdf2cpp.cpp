// Build-time converter: an 8 x 16 BDF bitmap font in code page 437 order
// becomes a C++ source holding the glyph table of the system font.
//
//   bdf2cpp <font.bdf> <output.cpp>
//
// The converter is strict on purpose: a font that is missing, truncated, not
// 8 x 16, not in code page 437 order or lacking a printable character stops
// the build with a message naming the file and line, instead of producing a
// screen full of wrong or empty glyphs. Only the control codes (0x00-0x1F,
// 0x7F) may be absent; they are left blank.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kCellW = 8;
constexpr int kCellH = 16;

struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Glyph {
    bool present = false;
    std::array<unsigned, kCellH> rows{};
};

struct Font {
    int ascent = -1;
    int descent = -1;
    std::string registry;
    std::string encoding;
    std::array<Glyph, 256> glyphs{};
};

class Reader {
public:
    Reader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

    // The next line split into words; false at the end of the file.
    bool next(std::vector<std::string>& words) {
        std::string line;
        if (!std::getline(in_, line)) return false;
        ++line_no_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        words.clear();
        std::istringstream ws(line);
        std::string w;
        while (ws >> w) words.push_back(w);
        raw_ = line;
        return true;
    }
    const std::string& raw() const { return raw_; }

    [[noreturn]] void fail(const std::string& what) const {
        throw FontError(name_ + ":" + std::to_string(line_no_) + ": " + what);
    }

    int number(const std::vector<std::string>& words, std::size_t i) const {
        if (i >= words.size()) fail("missing number after " + words[0]);
        const std::string& s = words[i];
        std::size_t used = 0;
        long v = 0;
        try {
            v = std::stol(s, &used, 10);
        } catch (const std::exception&) {
            fail("not a number: '" + s + "'");
        }
        if (used != s.size() || v < -100000 || v > 100000) fail("not a number: '" + s + "'");
        return static_cast<int>(v);
    }

private:
    std::istream& in_;
    std::string name_;
    std::string raw_;
    int line_no_ = 0;
};

std::string unquote(const std::string& raw, const std::string& key) {
    std::size_t q1 = raw.find('"', key.size());
    std::size_t q2 = raw.rfind('"');
    if (q1 == std::string::npos || q2 == q1) return {};
    return raw.substr(q1 + 1, q2 - q1 - 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One STARTCHAR ... ENDCHAR block, placed into its cell by its BBX.
void read_char(Reader& r, Font& font) {
    std::vector<std::string> w;
    int code = -2;
    int dwidth = -1;
    bool have_bbx = false;
    int bw = 0, bh = 0, bx = 0, by = 0;
    while (true) {
        if (!r.next(w)) r.fail("file ends inside a character");
        if (w.empty()) continue;
        if (w[0] == "ENCODING") {
            code = r.number(w, 1);
        } else if (w[0] == "DWIDTH") {
            dwidth = r.number(w, 1);
        } else if (w[0] == "BBX") {
            bw = r.number(w, 1);
            bh = r.number(w, 2);
            bx = r.number(w, 3);
            by = r.number(w, 4);
            have_bbx = true;
        } else if (w[0] == "BITMAP") {
            break;
        } else if (w[0] == "ENDCHAR" || w[0] == "STARTCHAR") {
            r.fail("character without BITMAP");
        }
    }
    if (code == -2) r.fail("character without ENCODING");
    if (!have_bbx) r.fail("character without BBX");
    if (bw < 0 || bh < 0) r.fail("negative glyph size");
    bool wanted = code >= 0 && code <= 255;
    if (wanted) {
        if (dwidth != kCellW) r.fail("character " + std::to_string(code) + " is not 8 wide");
        if (font.glyphs[code].present) r.fail("character " + std::to_string(code) + " twice");
    }
    if (bw > 32 || bh > 64) r.fail("glyph box far larger than an 8 x 16 cell");
    int bytes = (bw + 7) / 8;
    Glyph g;
    g.present = true;
    for (int i = 0; i < bh; ++i) {
        if (!r.next(w)) r.fail("file ends inside a bitmap");
        if (w.size() != 1 || w[0].size() != static_cast<std::size_t>(2 * bytes))
            r.fail("bitmap line is not " + std::to_string(bytes) + " hex bytes");
        unsigned long bits = 0;
        for (char c : w[0]) {
            int d = hex_digit(c);
            if (d < 0) r.fail("bad hex digit in bitmap");
            bits = (bits << 4) | static_cast<unsigned>(d);
        }
        if (!wanted) continue;
        // Row i of the box lies this many rows below the cell top.
        int row = font.ascent - (by + bh) + i;
        for (int px = 0; px < bw; ++px) {
            if (!((bits >> (8 * bytes - 1 - px)) & 1u)) continue;
            int col = bx + px;
            if (row < 0 || row >= kCellH || col < 0 || col >= kCellW)
                r.fail("character " + std::to_string(code) + " reaches outside its 8 x 16 cell");
            g.rows[row] |= 0x80u >> col;
        }
    }
    if (!r.next(w) || w.empty() || w[0] != "ENDCHAR") r.fail("expected ENDCHAR");
    if (wanted) font.glyphs[code] = g;
}

Font read_font(std::istream& in, const std::string& name) {
    Reader r(in, name);
    Font font;
    std::vector<std::string> w;
    if (!r.next(w) || w.empty() || w[0] != "STARTFONT") r.fail("not a BDF font (no STARTFONT)");
    bool ended = false;
    int chars = 0;
    while (r.next(w)) {
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "FONT_ASCENT") {
            font.ascent = r.number(w, 1);
        } else if (key == "FONT_DESCENT") {
            font.descent = r.number(w, 1);
        } else if (key == "CHARSET_REGISTRY") {
            font.registry = unquote(r.raw(), key);
        } else if (key == "CHARSET_ENCODING") {
            font.encoding = unquote(r.raw(), key);
        } else if (key == "STARTCHAR") {
            if (font.ascent < 0 || font.descent < 0)
                r.fail("FONT_ASCENT and FONT_DESCENT must come before the characters");
            if (font.ascent + font.descent != kCellH)
                r.fail("cell is " + std::to_string(font.ascent + font.descent) +
                       " rows high, not 16");
            if (font.registry != "IBM" || font.encoding != "CP437")
                r.fail(
                    "font is not in code page 437 order (CHARSET_REGISTRY \"IBM\", "
                    "CHARSET_ENCODING \"CP437\")");
            read_char(r, font);
            ++chars;
        } else if (key == "ENDFONT") {
            ended = true;
            break;
        }
    }
    if (!ended) r.fail("file ends before ENDFONT");
    if (chars == 0) r.fail("font has no characters");
    std::string missing;
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c == 0x7F || font.glyphs[c].present) continue;
        char buf[8];
        std::snprintf(buf, sizeof buf, " 0x%02X", c);
        missing += buf;
    }
    if (!missing.empty()) r.fail("printable characters missing:" + missing);
    return font;
}

std::string render(const Font& font, const std::string& source_name) {
    std::string out;
    out += "// Generated at build time by bdf2cpp from " + source_name + "; do not edit.\n";
    out += "#include \"host/vdi/font_data.h\"\n\n";
    out += "namespace host::font_data {\n\n";
    out += "const int cell_w = " + std::to_string(kCellW) + ";\n";
    out += "const int cell_h = " + std::to_string(kCellH) + ";\n";
    out += "const int ascent = " + std::to_string(font.ascent) + ";\n\n";
    out += "const uint8_t glyphs[256][16] = {\n";
    for (int c = 0; c < 256; ++c) {
        const Glyph& g = font.glyphs[c];
        out += "    {";
        for (int row = 0; row < kCellH; ++row) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X%s", g.rows[row], row + 1 < kCellH ? ", " : "");
            out += buf;
        }
        char note[40];
        std::snprintf(note, sizeof note, "},  // 0x%02X%s\n", c, g.present ? "" : " (blank)");
        out += note;
    }
    out += "};\n\n}  // namespace host::font_data\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bdf2cpp <font.bdf> <output.cpp>\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    try {
        std::ifstream in(input);
        if (!in) throw FontError(input + ": cannot open the system font");
        Font font = read_font(in, input);
        std::string base = input.substr(input.find_last_of('/') + 1);
        std::string text = render(font, base);
        // Written beside the target and renamed, so a failed run never
        // leaves a half-written table that the build would take as current.
        std::string tmp = output + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out) throw FontError(tmp + ": cannot write");
        }
        if (std::rename(tmp.c_str(), output.c_str()) != 0) {
            std::remove(tmp.c_str());
            throw FontError(output + ": cannot write");
        }
    } catch (const FontError& e) {
        std::fprintf(stderr, "bdf2cpp: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
