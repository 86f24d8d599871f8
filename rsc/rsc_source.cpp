// Index
//   1. Names of types, flags and states
//   2. Printing a Model as source
//   3. Reading source: tokens, values, lines, trees
//   4. Writing the binary file
//   5. Reading a binary file into a Model
#include "rsc/rsc_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "gem/aes.h"
#include "host/aes/resource_file.h"

namespace rsctool {
namespace {

using host::aes::rsc::spec_kind;
using host::aes::rsc::SpecKind;

// ---------------------------------------------------------------------------
// 1. Names of types, flags and states

struct Name {
    const char* name;
    uint16_t value;
};

// type_name searches this table when printing and object_line when reading, so both directions
// accept exactly the same spellings. A type missing here is still usable: it is printed and read
// as a number.
constexpr Name kTypes[] = {
    {"box", G_BOX},         {"text", G_TEXT},   {"boxtext", G_BOXTEXT},   {"image", G_IMAGE},
    {"userdef", G_USERDEF}, {"ibox", G_IBOX},   {"button", G_BUTTON},     {"boxchar", G_BOXCHAR},
    {"string", G_STRING},   {"ftext", G_FTEXT}, {"fboxtext", G_FBOXTEXT}, {"icon", G_ICON},
    {"title", G_TITLE},
};

// LASTOB is the builder's to set; INDIRECT cannot be carried by a file.
constexpr Name kFlags[] = {
    {"SELECTABLE", SELECTABLE}, {"DEFAULT", DEFAULT}, {"EXIT", EXIT},
    {"EDITABLE", EDITABLE},     {"RBUTTON", RBUTTON}, {"TOUCHEXIT", TOUCHEXIT},
    {"HIDETREE", HIDETREE},
};

// Bits without a name here survive a round trip as well, because bits_text writes them as hex and
// bit_names accepts numbers.
constexpr Name kStates[] = {
    {"SELECTED", SELECTED}, {"CROSSED", CROSSED},   {"CHECKED", CHECKED},
    {"DISABLED", DISABLED}, {"OUTLINED", OUTLINED}, {"SHADOWED", SHADOWED},
};

// print_object indexes this array with the value of just, so entry n must hold the value n. Adding
// or reordering names has to keep that.
constexpr Name kJust[] = {{"left", 0}, {"right", 1}, {"center", 2}};

// Only the low byte selects the type; print_object shows the high byte separately as ext=. A null
// result tells the caller to print the number instead.
const char* type_name(uint16_t type) {
    for (const Name& n : kTypes)
        if (n.value == (type & 0xFF)) return n.name;
    return nullptr;
}

// ---------------------------------------------------------------------------
// 2. Printing a Model as source

std::string hex(uint32_t v, int digits) {
    // Sixteen bytes hold the widest result, "0x" with eight digits and the ending zero. Digits is
    // a minimum width, so a larger value is not cut.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The low byte counts character cells and the high byte is a pixel adjustment. High bytes 0 to 128
// are positive and 129 to 255 mean -127 to -1, so 0x0302 prints as 2+3 and 0xFF02 as 2-1.
// cell_value is the inverse and must keep the same split at 128.
std::string coord(uint16_t word) {
    int cells = word & 0xFF;
    int adj = word >> 8;
    if (adj > 128) adj -= 256;
    std::string s = std::to_string(cells);
    if (adj > 0) s += "+" + std::to_string(adj);
    if (adj < 0) s += std::to_string(adj);
    return s;
}

// Named bits come out in table order and are cleared as they are printed, so that the second loop
// sees only what has no name. A value of 0 gives an empty text, which bit_names would refuse;
// print_object therefore leaves the setting out when it is 0.
std::string bits_text(uint16_t bits, std::span<const Name> names) {
    std::string out;
    for (const Name& n : names) {
        if (bits & n.value) {
            out += (out.empty() ? "" : "|") + std::string(n.name);
            bits &= ~n.value;
        }
    }
    // Each leftover bit is written on its own, so 0x0300 without names becomes 0x0100|0x0200.
    for (int b = 0; b < 16; ++b)
        if (bits & (1u << b)) out += (out.empty() ? "" : "|") + hex(1u << b, 4);
    return out;
}

// Pixel (col, row) of a standard-format bitmap with wb bytes a row.
bool pixel(const std::vector<uint8_t>& bytes, int wb, int col, int row) {
    // Each 16-pixel word is stored low byte first and its bit 15 is the leftmost pixel. With wb 4,
    // column 17 of row 1 lies in the word at byte 1*4 + 2 = 6, bit 14. The caller must keep col
    // and row inside the bitmap, as nothing is checked here.
    std::size_t word = static_cast<std::size_t>(row) * wb + (col / 16) * 2;
    uint16_t w = static_cast<uint16_t>(bytes[word] | (bytes[word + 1] << 8));
    return (w >> (15 - col % 16)) & 1;
}

// Sets the bit that pixel reads and never clears one, so the buffer must start zeroed.
void set_pixel(std::vector<uint8_t>& bytes, int wb, int col, int row) {
    std::size_t word = static_cast<std::size_t>(row) * wb + (col / 16) * 2;
    // Bits 8 to 15 live in the second byte of the word. Column 0 is bit 15, hence mask 0x80 in
    // byte word + 1; column 8 is bit 7, hence mask 0x80 in byte word.
    int bit = 15 - col % 16;
    bytes[word + (bit >= 8 ? 1 : 0)] |= static_cast<uint8_t>(1u << (bit % 8));
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

// Finishes the line the caller has begun, then adds the rows if the bitmap can be drawn. Drawn
// rows carry no wb or hl, because finish_rows works both out from the row count and width. Bytes
// must hold wb * hl bytes when rows are drawn.
void print_image(std::string& out, const Image& im, const std::string& indent) {
    // A value is left out when it equals what a fresh Image holds, since the reader starts from
    // one. This test has to follow the default in the struct.
    if (im.color != 1) out += " color=" + std::to_string(im.color);
    if (im.x || im.y) out += " pos=" + std::to_string(im.x) + "," + std::to_string(im.y);
    // Rows are made of whole 16-pixel words, so an odd or zero wb, or no lines at all, can only be
    // expressed as raw wb=, hl= and bytes=.
    bool rows = im.wb > 0 && im.wb % 2 == 0 && im.hl > 0;
    if (!rows) {
        out += " wb=" + std::to_string(im.wb) + " hl=" + std::to_string(im.hl);
        if (!im.bytes.empty()) out += " bytes=" + hex_bytes(im.bytes);
        out += "\n";
        return;
    }
    out += "\n";
    for (int r = 0; r < im.hl; ++r) {
        out += indent + "|";
        for (int c = 0; c < im.wb * 8; ++c) out += pixel(im.bytes, im.wb, c, r) ? '#' : '.';
        out += "|\n";
    }
}

// Prints the settings and then one row per line of the icon, merging mask and data into one
// character per pixel. The true width stays in picture=, because the rows show the padding too.
void print_icon(std::string& out, const Icon& ic, const std::string& indent) {
    auto pair = [](int16_t a, int16_t b) { return std::to_string(a) + "," + std::to_string(b); };
    out += " ibchar=" + hex(static_cast<uint16_t>(ic.ib_char), 4);
    out += " charpos=" + pair(ic.xchar, ic.ychar);
    out += " picture=" + pair(ic.xicon, ic.yicon) + "," + pair(ic.wicon, ic.hicon);
    out += " label=" + pair(ic.xtext, ic.ytext) + "," + pair(ic.wtext, ic.htext) + "\n";
    // The width is rounded up to whole words: 20 pixels give 35 / 16 * 2 = 4 bytes, so the rows
    // are 32 characters wide. A width of zero or less gives no rows.
    int wb = (ic.wicon + 15) / 16 * 2;
    for (int r = 0; r < ic.hicon && wb > 0; ++r) {
        out += indent + "|";
        for (int c = 0; c < wb * 8; ++c) {
            // Four combinations need four characters: '#' is set in both planes, 'o' in the mask
            // only, 'x' in the data only and '.' in neither. finish_rows undoes this mapping and
            // must change with it.
            bool m = pixel(ic.mask, wb, c, r), d = pixel(ic.data, wb, c, r);
            out += m ? (d ? '#' : 'o') : (d ? 'x' : '.');
        }
        out += "|\n";
    }
}

// Writes the settings shared by all types first, then those of the object's kind. Each case of the
// switch must end the line itself, since the bitmap kinds go on with rows below it.
void print_object(std::string& out, const Object& o, int index, int depth, bool links) {
    // The reader rebuilds the nesting from this indentation: a root stands at 2 blanks, its
    // children at 4 and their children at 6.
    std::string indent(2 + 2 * depth, ' ');
    out += indent + std::to_string(index) + " ";
    const char* name = type_name(o.type);
    out += name ? name : std::to_string(o.type & 0xFF);
    SpecKind kind = spec_kind(o.type);
    if (kind == SpecKind::String) out += " " + quote(o.text);
    if (kind == SpecKind::Tedinfo) out += " " + quote(o.ted.text);
    if (kind == SpecKind::Iconblk) out += " " + quote(o.icon.text);
    if (o.type >> 8) out += " ext=" + std::to_string(o.type >> 8);
    out += " at=" + coord(o.x) + "," + coord(o.y) + " size=" + coord(o.w) + "," + coord(o.h);
    if (o.flags) out += " flags=" + bits_text(o.flags, kFlags);
    if (o.state) out += " state=" + bits_text(o.state, kStates);
    // Written for every object of the tree or for none, which is what end_section demands when
    // reading.
    if (links) {
        out += " links=" + std::to_string(o.next) + "," + std::to_string(o.head) + "," +
               std::to_string(o.tail);
    }
    std::string rows_indent = indent + "    ";
    switch (kind) {
        case SpecKind::Inline: {
            // For these types obspec packs three values: character in bits 24 to 31, signed frame
            // in bits 16 to 23, colour in the low 16. So 0x41FF1100 prints as char='A' frame=-1
            // color=0x1100.
            int ch = static_cast<int>(o.obspec >> 24);
            int frame = static_cast<int8_t>((o.obspec >> 16) & 0xFF);
            if (ch) {
                // Blank, quote, backslash and unprintable characters are written as hex, so the
                // quoted form never holds something the eye or the tokenizer could misread.
                if (ch > 0x20 && ch < 0x7F && ch != '\'' && ch != '\\')
                    out += std::string(" char='") + static_cast<char>(ch) + "'";
                else
                    out += " char=" + hex(ch, 2);
            }
            if (frame) out += " frame=" + std::to_string(frame);
            if (o.obspec & 0xFFFF) out += " color=" + hex(o.obspec & 0xFFFF, 4);
            out += "\n";
            break;
        }
        case SpecKind::Tedinfo: {
            const Ted& t = o.ted;
            if (!t.tmplt.empty()) out += " tmpl=" + quote(t.tmplt);
            if (!t.valid.empty()) out += " valid=" + quote(t.valid);
            // As with images, the omitted values here must equal the defaults of a fresh Ted, or
            // text objects would change on a round trip.
            if (t.font != 3) out += " font=" + std::to_string(t.font);
            // Values outside the three named ones are kept as numbers; the range test also
            // protects the index into kJust.
            if (t.just >= 0 && t.just <= 2) {
                if (t.just) out += std::string(" just=") + kJust[t.just].name;
            } else {
                out += " just=" + std::to_string(t.just);
            }
            // The field is signed, so it goes through uint16_t first; otherwise a colour with its
            // top bit set would print as eight hex digits and be refused by ted_setting.
            if (t.color) out += " color=" + hex(static_cast<uint16_t>(t.color), 4);
            if (t.thickness) out += " frame=" + std::to_string(t.thickness);
            if (t.junk1 || t.junk2)
                out += " junk=" + std::to_string(t.junk1) + "," + std::to_string(t.junk2);
            out += "\n";
            break;
        }
        case SpecKind::Bitblk: print_image(out, o.image, rows_indent); break;
        case SpecKind::Iconblk: print_icon(out, o.icon, rows_indent); break;
        case SpecKind::String: out += "\n"; break;
        case SpecKind::UserDefined:
        case SpecKind::Unknown: out += " value=" + hex(o.obspec, 8) + "\n"; break;
    }
}

// Depth of every object, from the links (a checked tree).
std::vector<int> depths(const Tree& t) {
    // One forward pass is enough only if each parent has a lower number than its children, since
    // d[p] must be final before it is used. print_source calls this just for trees without
    // explicit links, where the numbering follows the nesting.
    std::vector<int> d(t.objects.size(), 0);
    for (std::size_t p = 0; p < t.objects.size(); ++p) {
        int c = t.objects[p].head;
        // The last child's next leads back to the parent, which ends the walk. A negative link, a
        // link to the root or one past the end stops it as well.
        while (c > 0 && c != static_cast<int>(p) && static_cast<std::size_t>(c) < d.size()) {
            d[c] = d[p] + 1;
            c = t.objects[c].next;
        }
    }
    return d;
}

// ---------------------------------------------------------------------------
// 3. Reading source

struct Token {
    std::string key;    // empty for a bare word or a quoted text
    std::string value;  // the word, the text, or what follows '='
    // Set both for a text standing alone and for key="text". It lets an empty text be told from an
    // empty word, and lets number settings refuse quoted values.
    bool quoted = false;
};

// Leaves v untouched when c is no hex digit, so callers must test the result first.
bool hex_digit(char c, int& v) {
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else
        return false;
    return true;
}

// Reads a quoted text starting at s[i] == '"'; i ends after the closing quote.
bool read_quoted(const std::string& s, std::size_t& i, std::string& out, std::string& error) {
    ++i;
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the loop with i at the end, and so falls into
        // the report about a closing quote.
        if (i >= s.size()) break;
        char e = s[i++];
        int hi, lo;
        if (e == '"' || e == '\\') {
            out += e;
        } else if (e == 'x' && i + 1 < s.size() && hex_digit(s[i], hi) && hex_digit(s[i + 1], lo) &&
                   (hi || lo)) {
            // \x41 gives 4 * 16 + 1 = 65, the letter A. The condition above refuses \x00, because
            // texts are stored with an ending zero and would be cut short there.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            error = "unknown escape in a text (use \\\", \\\\ or \\xHH)";
            return false;
        }
    }
    if (i >= s.size()) {
        error = "a text has no closing quote";
        return false;
    }
    ++i;
    return true;
}

// Splits a line into bare words, quoted texts, key=value and key="text". For example, 1 button
// "OK" at=2,1 gives a word, a text and a pair with key at. On failure, out may hold the tokens
// before the bad one, so the caller must drop it.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' opens a comment only where a token would start. Inside a word or a quoted text it
        // is an ordinary character.
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            if (!read_quoted(line, i, t.value, error)) return false;
        } else {
            // A word also ends at a quote, so that text glued to a word, as in button"OK", is
            // reported below instead of being taken as part of the name.
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '=' && line[i] != '"') ++i;
            std::string word = line.substr(start, i - start);
            if (i < line.size() && line[i] == '=') {
                t.key = word;
                ++i;
                if (i < line.size() && line[i] == '"') {
                    t.quoted = true;
                    if (!read_quoted(line, i, t.value, error)) return false;
                } else {
                    std::size_t vs = i;
                    // A character value may be a quoted blank: char=' '.
                    if (line.compare(i, 1, "'") == 0 && i + 2 < line.size() && line[i + 2] == '\'')
                        i += 3;
                    while (i < line.size() && line[i] != ' ') ++i;
                    t.value = line.substr(vs, i - vs);
                }
            } else if (i < line.size() && line[i] == '"') {
                error = "a text must stand apart or follow key=";
                return false;
            } else {
                t.value = word;
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// The whole text must be a number: trailing characters, an empty text and values too big for long
// all fail. Leading zeros do not mean octal, so 010 is 10, and only a leading 0x selects hex. On
// failure v may already have been overwritten.
bool parse_long(const std::string& s, long& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    bool is_hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    v = std::strtol(s.c_str(), &end, is_hex ? 16 : 10);
    return errno == 0 && end && *end == '\0';
}

// Keeps empty parts, so "1,,2" gives three and an empty text gives one. Callers rely on this: the
// empty part then fails to parse instead of vanishing.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t k = s.find(sep, start);
        parts.push_back(s.substr(start, k == std::string::npos ? std::string::npos : k - start));
        if (k == std::string::npos) return parts;
        start = k + 1;
    }
}

// Reads the source line by line into model_. handle_line picks the handler from the first word; an
// object or image line leaves its bitmap in owner_ until the rows are complete, and end_section
// turns the indentation of a finished tree into links. Errors are collected and reading goes on,
// so one run can report many of them. A reader serves for one run.
class SourceReader {
public:
    explicit SourceReader(std::vector<std::string>& errors) : errors_(errors) {}

    std::optional<Model> run(const std::string& text) {
        std::size_t pos = 0;
        // The <= lets an empty text count as one empty line. Reading stops between lines once 50
        // errors have gathered, to keep the report short.
        while (pos <= text.size() && errors_.size() < 50) {
            std::size_t nl = text.find('\n', pos);
            std::string line =
                text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            ++line_no_;
            handle_line(line);
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        // The last tree and the last bitmap have no following line to close them.
        end_section();
        if (model_.trees.empty() && errors_.empty()) error_at(1, "the source has no trees");
        // errors_ is the caller's list, so entries already in it before the run also suppress the
        // model.
        if (!errors_.empty()) return std::nullopt;
        // The move is explicit because model_ is a member and would be copied otherwise. It leaves
        // the reader without its model.
        return std::move(model_);
    }

private:
    // Where bitmap rows go: the last image or icon, until another line comes.
    struct RowOwner {
        // Both pointers lead into vectors of model_ and at most one is set. Adding another object
        // or free image may move the target, so finish_rows has to run first; handle_line sees to
        // that.
        Image* image = nullptr;
        Icon* icon = nullptr;
        // Errors about the finished bitmap are found some lines later but are reported against the
        // line that opened it.
        int line = 0;
        bool explicit_bytes = false;
        bool has_picture = false;
    };

    std::vector<std::string>& errors_;
    Model model_;
    int line_no_ = 0;
    bool in_tree_ = false;
    std::vector<std::pair<int, int>> stack_;  // indent and index of open ancestors
    // Holds -1 for the root and for objects whose links were given by hand. end_section uses it as
    // an index only when no object of the tree has links.
    std::vector<int> parent_;                 // per object of the current tree
    std::vector<int> lines_;                  // line of each object of the current tree
    // Counts links= settings in the current tree. object_line compares it before and after a line,
    // and end_section compares it with the number of objects.
    int links_given_ = 0;
    RowOwner owner_;
    std::vector<std::string> rows_;

    void error_at(int line, const std::string& msg) {
        errors_.push_back(std::to_string(line) + ": " + msg);
    }
    void error(const std::string& msg) { error_at(line_no_, msg); }

    // Blank and comment lines return before anything is closed, so they may stand between the rows
    // of a bitmap.
    void handle_line(const std::string& line) {
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line[indent] == '#' || line[indent] == '\r') return;
        if (line[indent] == '\t') return error("tabs are not allowed; indent with blanks");
        if (line[indent] == '|') return add_row(line.substr(indent));
        // Any line with content other than a row ends the open bitmap. This must come before the
        // handlers, which may add to the vector owner_ points into.
        finish_rows();
        std::vector<Token> tokens;
        std::string why;
        if (!tokenize(line, tokens, why)) return error(why);
        if (tokens.empty()) return;
        const Token& first = tokens[0];
        if (first.quoted || !first.key.empty()) return error("a line must start with a word");
        if (first.value == "tree") return start_tree(tokens);
        if (first.value == "string") return free_string(tokens);
        if (first.value == "freeimage") return free_image(tokens);
        if (!first.value.empty() && std::isdigit(static_cast<unsigned char>(first.value[0])))
            return object_line(static_cast<int>(indent), tokens);
        error("unknown line '" + first.value + "': expected tree, string, freeimage or an object");
    }

    // The written numbers only confirm positions: each must equal the count read so far. A file
    // that starts with "tree 1" is refused with "expected 0", which catches lines lost or moved by
    // hand.
    bool expect_index(const std::vector<Token>& t, std::size_t count, const char* what) {
        long n;
        if (t.size() < 2 || !t[1].key.empty() || t[1].quoted || !parse_long(t[1].value, n)) {
            error(std::string(what) + " needs its number");
            return false;
        }
        if (n != static_cast<long>(count)) {
            error(std::string(what) + " " + std::to_string(n) + " is out of order: expected " +
                  std::to_string(count));
            return false;
        }
        return true;
    }

    // Closes the tree before it, then opens a new one. If the number is wrong no tree is open, so
    // the objects that follow are reported too.
    void start_tree(const std::vector<Token>& t) {
        end_section();
        if (!expect_index(t, model_.trees.size(), "tree")) return;
        if (t.size() > 2) error("tree takes only its number");
        model_.trees.emplace_back();
        in_tree_ = true;
    }

    // Several texts on one line are joined, so string 0 "ab" "cd" stores abcd. Nothing is stored
    // after an error.
    void free_string(const std::vector<Token>& t) {
        end_section();
        if (!expect_index(t, model_.strings.size(), "string")) return;
        std::string text;
        if (t.size() < 3) return error("string needs its text in quotes");
        for (std::size_t k = 2; k < t.size(); ++k) {
            if (!t[k].quoted || !t[k].key.empty()) return error("string takes only quoted texts");
            text += t[k].value;
        }
        model_.strings.push_back(text);
    }

    void free_image(const std::vector<Token>& t) {
        end_section();
        if (!expect_index(t, model_.images.size(), "freeimage")) return;
        Image& im = model_.images.emplace_back();
        // image_setting raises this flag while the loop runs. It is cleared first so that the line
        // before cannot leak into this one.
        explicit_bytes_ = false;
        for (std::size_t k = 2; k < t.size(); ++k)
            if (!image_setting(t[k], im)) break;
        // The size is not checked yet, as rows may still follow; finish_rows decides.
        owner_ = {&im, nullptr, line_no_, explicit_bytes_, false};
    }

    // --- values

    bool number(const Token& t, long low, long high, long& v) {
        // A quoted number is refused even if its digits are fine. The limits are inclusive, and
        // callers choose them so that the cast to the field's type loses nothing.
        if (t.quoted || !parse_long(t.value, v) || v < low || v > high) {
            error("'" + t.key + "' needs a number from " + std::to_string(low) + " to " +
                  std::to_string(high));
            return false;
        }
        return true;
    }

    bool numbers(const Token& t, std::size_t count, long low, long high, std::vector<long>& out) {
        std::vector<std::string> parts = split(t.value, ',');
        out.clear();
        for (const std::string& p : parts) {
            long v;
            if (!parse_long(p, v) || v < low || v > high) break;
            out.push_back(v);
        }
        // Both counts are needed. For "1,2,x" with count 2 the loop stops with two good numbers,
        // and only the three parts show that something was left over.
        if (t.quoted || out.size() != count || parts.size() != count) {
            error("'" + t.key + "' needs " + std::to_string(count) +
                  " numbers, separated by commas");
            return false;
        }
        return true;
    }

    // cells[+adj|-adj]: cells 0..255, adjustment -127..128.
    bool cell_value(const std::string& s, uint16_t& word) {
        // The search starts at 1, so a leading sign stays part of the cell count and "-1" fails
        // the range test. In "2+3" k is 1 and the word becomes 0x0302; "2-1" gives 0xFF02.
        std::size_t k = s.find_first_of("+-", 1);
        long cells, adj = 0;
        if (!parse_long(s.substr(0, k), cells) || cells < 0 || cells > 255) return false;
        if (k != std::string::npos) {
            std::string a = s.substr(k + 1);
            // Only digits may follow the sign, which rules out forms such as 2+-3 or 2+0x3 that
            // parse_long alone might accept.
            if (a.empty() || !std::all_of(a.begin(), a.end(), ::isdigit)) return false;
            if (!parse_long(a, adj)) return false;
            if (s[k] == '-') adj = -adj;
            // -128 is excluded because its byte, 0x80, already stands for +128 in coord.
            if (adj < -127 || adj > 128) return false;
        }
        word = static_cast<uint16_t>(cells | ((adj & 0xFF) << 8));
        return true;
    }

    bool cell_pair(const Token& t, uint16_t& a, uint16_t& b) {
        std::vector<std::string> parts = split(t.value, ',');
        if (t.quoted || parts.size() != 2 || !cell_value(parts[0], a) || !cell_value(parts[1], b)) {
            error("'" + t.key +
                  "' needs two cell counts, each with an optional pixel adjustment "
                  "from -127 to +128, as in 2,1+3");
            return false;
        }
        return true;
    }

    // Takes names in any letter case and numbers, joined by '|', as in selectable|0x0100. Repeated
    // names do no harm since the bits are ORed. Zero and an empty part are refused.
    bool bit_names(const Token& t, std::span<const Name> names, uint16_t& bits) {
        bits = 0;
        for (const std::string& part : split(t.value, '|')) {
            std::string up = part;
            for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            bool found = false;
            for (const Name& n : names) {
                if (up == n.name) {
                    bits |= n.value;
                    found = true;
                }
            }
            long v;
            if (!found && parse_long(part, v) && v > 0 && v <= 0xFFFF) {
                bits |= static_cast<uint16_t>(v);
                found = true;
            }
            if (!found) {
                if (up == "LASTOB")
                    error("LASTOB is set by the builder on the last object of each tree");
                else if (up == "INDIRECT")
                    error("INDIRECT cannot be stored in a resource file");
                else
                    error("unknown " + t.key + " '" + part + "'");
                return false;
            }
        }
        // Names were dealt with above, so this catches the same bits given as numbers. The address
        // of the first entry shows whether the flag table was passed; state bits with these values
        // are allowed.
        if (&names[0] == &kFlags[0] && (bits & (LASTOB | INDIRECT))) {
            error("flag bits LASTOB and INDIRECT cannot be given");
            return false;
        }
        return true;
    }

    // A single character in single quotes gives its code, so 'A' is 65. Anything else must be a
    // number from 0 to 255, which is the form print_object uses for characters it cannot quote.
    bool char_value(const Token& t, long& v) {
        const std::string& s = t.value;
        if (!t.quoted && s.size() == 3 && s[0] == '\'' && s[2] == '\'') {
            v = static_cast<unsigned char>(s[1]);
            return true;
        }
        return number(t, 0, 255, v);
    }

    // Serves both image objects and freeimage lines. Any of wb, hl and bytes marks the bitmap as
    // given raw, which then forbids rows.
    bool image_setting(const Token& t, Image& im) {
        long v;
        std::vector<long> p;
        if (t.key == "color" && number(t, -32768, 32767, v)) {
            im.color = static_cast<int16_t>(v);
        } else if (t.key == "pos" && numbers(t, 2, -32768, 32767, p)) {
            im.x = static_cast<int16_t>(p[0]);
            im.y = static_cast<int16_t>(p[1]);
        } else if (t.key == "wb" && number(t, 0, 32767, v)) {
            im.wb = static_cast<int16_t>(v);
            explicit_bytes_ = true;
        } else if (t.key == "hl" && number(t, 0, 32767, v)) {
            im.hl = static_cast<int16_t>(v);
            explicit_bytes_ = true;
        } else if (t.key == "bytes") {
            // A second bytes= on a line replaces the first instead of adding to it.
            im.bytes.clear();
            int hi, lo;
            for (std::size_t k = 0; k + 1 < t.value.size(); k += 2) {
                if (!hex_digit(t.value[k], hi) || !hex_digit(t.value[k + 1], lo)) break;
                im.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            // The loop stops quietly at a bad digit, so the length test finds it: 0AZZ yields one
            // byte, and 2 is not 4. An odd number of digits is refused by the test in the middle.
            if (t.quoted || t.value.size() % 2 || im.bytes.size() * 2 != t.value.size()) {
                error("'bytes' needs pairs of hex digits");
                return false;
            }
            explicit_bytes_ = true;
        } else {
            if (errors_.empty() || errors_.back().rfind(std::to_string(line_no_) + ":", 0) != 0)
                error("unknown setting '" + t.key + "' for an image");
            return false;
        }
        return true;
    }

    // --- objects

    void object_line(int indent, const std::vector<Token>& t) {
        // Up to the creation of o an error drops the line; from there on the object is added
        // whatever its settings hold.
        if (!in_tree_) return error("an object must follow a tree line");
        Tree& tree = model_.trees.back();
        long index;
        if (!parse_long(t[0].value, index) || index != static_cast<long>(tree.objects.size()))
            return error("object " + t[0].value + " is out of order: expected " +
                         std::to_string(tree.objects.size()));
        if (t.size() < 2 || t[1].quoted || !t[1].key.empty())
            return error("object " + t[0].value + " needs a type");
        Object o;
        long tv;
        bool known = false;
        for (const Name& n : kTypes) {
            if (t[1].value == n.name) {
                o.type = n.value;
                known = true;
            }
        }
        if (!known) {
            // A numeric type stops at 255 because the high byte belongs to ext=.
            if (!parse_long(t[1].value, tv) || tv < 0 || tv > 255)
                return error("unknown object type '" + t[1].value + "'");
            o.type = static_cast<uint16_t>(tv);
        }
        SpecKind kind = spec_kind(o.type);
        int links_before = links_given_;
        // The object joins the tree even when a setting is wrong, so that
        // the numbers of the objects after it stay right.
        bool have_text = false;
        // Cleared for each object, raised by image_setting and icon_setting during the loop, and
        // copied into owner_ at the end.
        explicit_bytes_ = picture_given_ = false;
        for (std::size_t k = 2; k < t.size(); ++k) {
            if (t[k].key.empty()) {
                if (!t[k].quoted) {
                    error("unexpected word '" + t[k].value + "'");
                    break;
                }
                // have_text rather than an empty text marks the first one, so "" counts as a text.
                if (have_text) {
                    error("an object takes one text");
                    break;
                }
                have_text = true;
                if (kind == SpecKind::String)
                    o.text = t[k].value;
                else if (kind == SpecKind::Tedinfo)
                    o.ted.text = t[k].value;
                else if (kind == SpecKind::Iconblk)
                    o.icon.text = t[k].value;
                else {
                    error("a " + t[1].value + " takes no text");
                    break;
                }
                continue;
            }
            if (!object_setting(t[k], o, kind)) break;
        }
        // Icons may go without a text and then keep an empty one.
        if ((kind == SpecKind::String || kind == SpecKind::Tedinfo) && !have_text)
            error("a " + t[1].value + " needs its text in quotes");
        // Links given by hand make the nesting of the lines meaningless.
        if (links_given_ == links_before)
            place(indent, index);
        else
            parent_.push_back(-1);
        // parent_, objects and lines_ each gain one entry per object, and end_section reads them
        // with the same index. Only after this push may owner_ take an address, since o itself is
        // moved from.
        tree.objects.push_back(std::move(o));
        lines_.push_back(line_no_);
        if (kind == SpecKind::Bitblk)
            owner_ = {&tree.objects.back().image, nullptr, line_no_, explicit_bytes_, false};
        if (kind == SpecKind::Iconblk)
            owner_ = {nullptr, &tree.objects.back().icon, line_no_, false, picture_given_};
    }

    // This flag and the next carry what one line has given from the setting handlers to owner_.
    bool picture_given_ = false;
    bool explicit_bytes_ = false;

    // Tries the keys common to all types and then those of the object's kind. False means an error
    // has been reported for this line, and object_line stops reading it.
    bool object_setting(const Token& t, Object& o, SpecKind kind) {
        long v;
        std::vector<long> p;
        const std::string& k = t.key;
        if (k == "at") return cell_pair(t, o.x, o.y);
        if (k == "size") return cell_pair(t, o.w, o.h);
        if (k == "flags") return bit_names(t, kFlags, o.flags);
        if (k == "state") return bit_names(t, kStates, o.state);
        if (k == "ext") {
            if (!number(t, 0, 255, v)) return false;
            // Only the high byte is replaced: type 20 with ext=1 becomes 0x0114.
            o.type = static_cast<uint16_t>((o.type & 0xFF) | (v << 8));
            return true;
        }
        // Order is next, head, tail, as print_object writes them, with -1 for no link. Counting
        // the setting makes object_line skip place for this object.
        if (k == "links") {
            if (!numbers(t, 3, -1, 32767, p)) return false;
            o.next = static_cast<int16_t>(p[0]);
            o.head = static_cast<int16_t>(p[1]);
            o.tail = static_cast<int16_t>(p[2]);
            ++links_given_;
            return true;
        }
        switch (kind) {
            case SpecKind::Inline:
                if (k == "frame" && number(t, -128, 127, v)) {
                    // Each of the three settings replaces only its own bits, so they may come in
                    // any order. A frame of -1 is stored as the byte 0xFF, and print_object
                    // restores its sign.
                    o.obspec = (o.obspec & 0xFF00FFFF) | (static_cast<uint32_t>(v & 0xFF) << 16);
                    return true;
                }
                if (k == "color" && number(t, 0, 0xFFFF, v)) {
                    o.obspec = (o.obspec & 0xFFFF0000) | static_cast<uint32_t>(v);
                    return true;
                }
                if (k == "char" && char_value(t, v)) {
                    o.obspec = (o.obspec & 0x00FFFFFF) | (static_cast<uint32_t>(v) << 24);
                    return true;
                }
                break;
            case SpecKind::Tedinfo: return ted_setting(t, o.ted);
            case SpecKind::Bitblk: return image_setting(t, o.image);
            case SpecKind::Iconblk: return icon_setting(t, o.icon);
            case SpecKind::UserDefined:
            case SpecKind::Unknown:
                if (k == "value" && number(t, 0, 0xFFFFFFFFL, v)) {
                    o.obspec = static_cast<uint32_t>(v);
                    return true;
                }
                break;
            case SpecKind::String: break;
        }
        if (errors_.empty() || errors_.back().rfind(std::to_string(line_no_) + ":", 0) != 0)
            error("unknown setting '" + k + "' for this object");
        return false;
    }

    bool ted_setting(const Token& t, Ted& ted) {
        long v;
        std::vector<long> p;
        const std::string& k = t.key;
        // Both need quotes; an unquoted value matches no branch and ends as an unknown setting.
        if ((k == "tmpl" || k == "valid") && t.quoted) {
            (k == "tmpl" ? ted.tmplt : ted.valid) = t.value;
            return true;
        }
        if (k == "font" && number(t, -32768, 32767, v))
            ted.font = static_cast<int16_t>(v);
        else if (k == "color" && number(t, 0, 0xFFFF, v))
            ted.color = static_cast<int16_t>(v);
        else if (k == "frame" && number(t, -32768, 32767, v))
            ted.thickness = static_cast<int16_t>(v);
        else if (k == "junk" && numbers(t, 2, -32768, 32767, p)) {
            ted.junk1 = static_cast<int16_t>(p[0]);
            ted.junk2 = static_cast<int16_t>(p[1]);
        } else if (k == "just") {
            // The names are tried first and then a number, so values outside the named ones can be
            // kept. number reports its own error, so a failure returns at once.
            for (const Name& n : kJust)
                if (t.value == n.name) {
                    ted.just = static_cast<int16_t>(n.value);
                    return true;
                }
            if (!number(t, -32768, 32767, v)) return false;
            ted.just = static_cast<int16_t>(v);
        } else {
            if (errors_.empty() || errors_.back().rfind(std::to_string(line_no_) + ":", 0) != 0)
                error("unknown setting '" + k + "' for a text object");
            return false;
        }
        return true;
    }

    bool icon_setting(const Token& t, Icon& ic) {
        long v;
        std::vector<long> p;
        const std::string& k = t.key;
        if (k == "ibchar" && number(t, 0, 0xFFFF, v)) {
            ic.ib_char = static_cast<int16_t>(v);
        } else if (k == "charpos" && numbers(t, 2, -32768, 32767, p)) {
            ic.xchar = static_cast<int16_t>(p[0]);
            ic.ychar = static_cast<int16_t>(p[1]);
        } else if (k == "picture" && numbers(t, 4, -32768, 32767, p)) {
            ic.xicon = static_cast<int16_t>(p[0]);
            ic.yicon = static_cast<int16_t>(p[1]);
            ic.wicon = static_cast<int16_t>(p[2]);
            ic.hicon = static_cast<int16_t>(p[3]);
            // From here on the size is fixed and finish_rows checks the rows against it. Without
            // picture= the size is taken from the rows.
            picture_given_ = true;
        } else if (k == "label" && numbers(t, 4, -32768, 32767, p)) {
            ic.xtext = static_cast<int16_t>(p[0]);
            ic.ytext = static_cast<int16_t>(p[1]);
            ic.wtext = static_cast<int16_t>(p[2]);
            ic.htext = static_cast<int16_t>(p[3]);
        } else {
            if (errors_.empty() || errors_.back().rfind(std::to_string(line_no_) + ":", 0) != 0)
                error("unknown setting '" + k + "' for an icon");
            return false;
        }
        return true;
    }

    // Finds the parent by indentation: deeper than the parent, level with siblings.
    void place(int indent, long index) {
        while (!stack_.empty() && stack_.back().first >= indent) stack_.pop_back();
        // The loop above has dropped everything at this depth or deeper, so the top of the stack
        // is the parent. With indents 2, 4, 6, 4 the objects 0 to 3 get the parents -1, 0, 1 and
        // 0, because the last line pops objects 2 and 1.
        if (stack_.empty() && index != 0) {
            error("object " + std::to_string(index) +
                  " is not indented below the root; a tree has one root");
            // The error already dooms the model, but end_section still runs and uses this value as
            // an index, so it must name an existing object.
            parent_.push_back(0);
        } else if (stack_.empty()) {
            parent_.push_back(-1);
        } else {
            parent_.push_back(stack_.back().second);
        }
        stack_.push_back({indent, static_cast<int>(index)});
    }

    // --- bitmap rows

    void add_row(const std::string& text) {
        // Collects one row as text; it is turned into bits in finish_rows, when the height is
        // known as well.
        if (!owner_.image && !owner_.icon)
            return error("a bitmap row must follow an image, an icon or a freeimage");
        std::size_t close = text.find('|', 1);
        if (close == std::string::npos) return error("a bitmap row must end with '|'");
        std::string rest = text.substr(close + 1);
        std::size_t r = rest.find_first_not_of(" \r");
        if (r != std::string::npos && rest[r] != '#')
            return error("only a comment may follow a bitmap row");
        std::string row = text.substr(1, close - 1);
        // Images have a single plane, so the two characters that tell mask from data make sense
        // for icons only.
        const char* allowed = owner_.icon ? ".#ox" : ".#";
        if (row.find_first_not_of(allowed) != std::string::npos)
            return error(owner_.icon ? "an icon row holds only '.', '#', 'o' and 'x'"
                                     : "an image row holds only '.' and '#'");
        // The first row sets the width for the whole bitmap, so finish_rows can take it from
        // rows_[0] and index each row with it.
        if (!rows_.empty() && row.size() != rows_[0].size())
            return error("every row of a bitmap must be as wide as the first");
        // Rows stand for whole words even if the picture is narrower: an icon 20 pixels wide needs
        // 32 characters a row.
        if (row.empty() || row.size() % 16)
            return error("a bitmap row must be a whole number of 16-pixel words wide");
        rows_.push_back(row);
    }

    // Completes the bitmap in owner_ from the collected rows. Without an owner it does nothing, so
    // end_section may call it again after handle_line has done so.
    void finish_rows() {
        if (!owner_.image && !owner_.icon) return;
        RowOwner o = owner_;
        // Owner and rows are cleared before any check, so an early return on an error cannot hand
        // them on to the next bitmap.
        owner_ = {};
        std::vector<std::string> rows = std::move(rows_);
        rows_.clear();
        int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        int height = static_cast<int>(rows.size());
        // Height and bytes per row are stored in signed 16-bit fields; larger values would wrap in
        // the casts below.
        if (height > 32767 || width / 8 > 32767) return error_at(o.line, "the bitmap is too large");
        if (o.image) {
            Image& im = *o.image;
            // Raw bytes and rows exclude each other. With raw bytes wb and hl are taken as given,
            // and the only demand is that the byte count equals their product.
            if (o.explicit_bytes) {
                if (!rows.empty()) return error_at(o.line, "give either rows or wb/hl/bytes");
                if (im.bytes.size() != static_cast<std::size_t>(im.wb) * im.hl)
                    return error_at(o.line, "'bytes' must hold wb times hl bytes");
                return;
            }
            if (rows.empty()) return error_at(o.line, "an image needs rows of '#' and '.'");
            // Eight pixels make a byte: rows of 32 characters give wb 4.
            im.wb = static_cast<int16_t>(width / 8);
            im.hl = static_cast<int16_t>(height);
            im.bytes.assign(static_cast<std::size_t>(im.wb) * im.hl, 0);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    if (rows[r][c] == '#') set_pixel(im.bytes, im.wb, c, r);
            return;
        }
        Icon& ic = *o.icon;
        if (!o.has_picture) {
            ic.wicon = static_cast<int16_t>(width);
            ic.hicon = static_cast<int16_t>(height);
        }
        // An icon without bitmap words (zero width or height) has no rows.
        bool no_bits = (ic.wicon + 15) / 16 == 0 || ic.hicon == 0;
        // An icon line with neither picture= nor rows ends here as an empty icon, since its size
        // has just been set to 0 by 0.
        if (no_bits && rows.empty() && ic.wicon >= 0 && ic.hicon >= 0) {
            ic.mask.clear();
            ic.data.clear();
            return;
        }
        // The stored width may be any number of pixels, the rows must match it rounded up: 20
        // becomes 35 / 16 * 16 = 32.
        if (ic.wicon < 0 || ic.hicon < 0 || (ic.wicon + 15) / 16 * 16 != width ||
            ic.hicon != height) {
            return error_at(o.line, "the icon's rows must match its picture size (" +
                                        std::to_string(ic.wicon) + "x" + std::to_string(ic.hicon) +
                                        ", rows padded to 16-pixel words)");
        }
        int wb = width / 8;
        // Both planes start zeroed and equal in size, as set_pixel only ever sets bits. A '#' sets
        // its pixel in both.
        ic.mask.assign(static_cast<std::size_t>(wb) * height, 0);
        ic.data = ic.mask;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                char ch = rows[r][c];
                if (ch == '#' || ch == 'o') set_pixel(ic.mask, wb, c, r);
                if (ch == '#' || ch == 'x') set_pixel(ic.data, wb, c, r);
            }
        }
    }

    // --- end of a tree: links from the nesting, or as given

    void end_section() {
        // Must come before the tree is closed, as the last bitmap may belong to one of its
        // objects. When no tree is open, this is all the method does.
        finish_rows();
        if (!in_tree_) return;
        in_tree_ = false;
        Tree& tree = model_.trees.back();
        const int n = static_cast<int>(tree.objects.size());
        // Taken from the first object, because the tree line itself is not remembered.
        int tree_line = lines_.empty() ? line_no_ : lines_[0];
        if (n == 0) {
            error_at(line_no_,
                     "tree " + std::to_string(model_.trees.size() - 1) + " has no objects");
        } else if (links_given_ > 0) {
            // Mixed trees are refused because objects with links have no parent recorded, so the
            // nesting could not fill the gaps.
            if (links_given_ != n)
                error_at(tree_line, "give links= on every object of a tree or on none");
            tree.explicit_links = true;
        } else {
            for (Object& o : tree.objects) o.next = o.head = o.tail = NIL;
            // last[p] is the latest child of p seen so far, the one whose next must be redirected
            // when another child arrives.
            std::vector<int> last(n, -1);
            for (int i = 1; i < n; ++i) {
                int p = parent_[i];
                Object& parent = tree.objects[p];
                if (parent.head == NIL)
                    parent.head = static_cast<int16_t>(i);
                else
                    tree.objects[last[p]].next = static_cast<int16_t>(i);
                last[p] = i;
                parent.tail = static_cast<int16_t>(i);
                // Each new child points back to its parent, as GEM expects of the last one, and a
                // later sibling overwrites that. With 1 and 3 under 0, and 2 under 1, the result
                // is head 1 and tail 3 for object 0, next 3 for 1, next 1 for 2 and next 0 for 3.
                // The root's next stays NIL.
                tree.objects[i].next = static_cast<int16_t>(p);
            }
        }
        // These describe one tree only and would otherwise give the next tree's objects wrong
        // parents and lines.
        stack_.clear();
        parent_.clear();
        lines_.clear();
        links_given_ = 0;
    }
};

// ---------------------------------------------------------------------------
// 4. Writing the binary file

class Writer {
public:
    // The file grows at its end, after a zeroed header that header() fills in once the offsets are
    // known. An offset in the file is simply the size of this buffer at the time of writing.
    std::vector<uint8_t> out = std::vector<uint8_t>(host::aes::rsc::kHeaderSize, 0);

    uint32_t here() const { return static_cast<uint32_t>(out.size()); }
    // Keeps words at even offsets. Texts can leave an odd size behind, so this is needed before
    // bitmaps and tables.
    void align() {
        if (out.size() % 2) out.push_back(0);
    }
    void w16(uint32_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    // Low word first, and w16 puts the low byte first, so 0x12345678 is stored as 78 56 34 12.
    void w32(uint32_t v) {
        w16(v & 0xFFFF);
        w16(v >> 16);
    }
    // Returns the offset of the text. An empty text still takes one byte, its ending zero, and so
    // has an offset of its own.
    uint32_t text(const std::string& s) {
        uint32_t at = here();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    }
    // Aligns before taking the offset, so the result is the even position where the bytes start.
    // Empty bitmaps get an offset but add no bytes.
    uint32_t bytes(const std::vector<uint8_t>& b) {
        align();
        uint32_t at = here();
        out.insert(out.end(), b.begin(), b.end());
        return at;
    }
    // Takes a word number, not a byte offset: word 1 is bytes 2 and 3. Anything above 16 bits is
    // lost, so the size has to be checked beforehand.
    void header(int word, uint32_t v) {
        out[2 * word] = static_cast<uint8_t>(v & 0xFF);
        out[2 * word + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
};

// Remembers where the texts went until the table is written. The pointer leads into the model
// passed to write_binary and is used only during that call.
struct TedOffsets {
    const Ted* ted;
    uint32_t text, tmplt, valid;
};
struct IconOffsets {
    const Icon* icon;
    // The text offset is known in the first pass; mask and data stay 0 until the bitmaps are
    // written.
    uint32_t text, mask = 0, data = 0;
};
struct ImageOffsets {
    const Image* image;
    uint32_t data = 0;
};

// ---------------------------------------------------------------------------
// 5. Reading a binary file into a Model

Image image_from(const host::aes::rsc::FileBitblk& b, std::span<const uint8_t> bytes) {
    // The braces fill the fields in the order of their declaration, so this line depends on the
    // layout of Image.
    Image im{b.wb, b.hl, b.x, b.y, b.color, {}};
    std::size_t n = host::aes::rsc::image_bytes(b);
    // pdata is an offset from the start of the file. It is used only if the bitmap has bytes, so
    // an empty one leaves im.bytes empty.
    if (n) im.bytes.assign(bytes.begin() + b.pdata, bytes.begin() + b.pdata + n);
    return im;
}

// Whether numbering the tree in nesting order (children in chain order) gives 0, 1, 2, ...
bool numbered_in_order(const Tree& t) {
    // Walks the tree depth first with its own stack and compares each object with the next
    // expected number. If the children of 0 are chained as 2, 1, the second object met is 2
    // instead of 1 and the answer is false. Such a tree cannot be shown by indentation alone,
    // because source lines must count upwards.
    std::vector<int> stack{0};
    int expect = 0;
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        if (p != expect++) return false;
        std::vector<int> kids;
        for (int c = t.objects[p].head; c != NIL && c != p; c = t.objects[c].next)
            kids.push_back(c);
        // Pushed in reverse so that the first child is on top and is visited next.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    // A smaller count means some objects are not reachable from the root, and indentation would
    // lose that.
    return expect == static_cast<int>(t.objects.size());
}

}  // namespace

// Returns a model only if errors is empty at the end, so pass in an empty list. Entries have the
// form "line: message", with lines counted from 1.
std::optional<Model> parse_source(const std::string& text, std::vector<std::string>& errors) {
    SourceReader reader(errors);
    return reader.run(text);
}

// Writes trees, then free strings, then free images, in the syntax SourceReader takes. The printed
// numbers are the positions in the vectors, as expect_index demands.
std::string print_source(const Model& m) {
    std::string out;
    for (std::size_t t = 0; t < m.trees.size(); ++t) {
        const Tree& tree = m.trees[t];
        out += (t ? "\n" : "") + std::string("tree ") + std::to_string(t) + "\n";
        // With explicit links all objects stand at one depth: links= carries the structure, and
        // depths relies on a numbering such trees need not have.
        std::vector<int> d =
            tree.explicit_links ? std::vector<int>(tree.objects.size(), 0) : depths(tree);
        for (std::size_t i = 0; i < tree.objects.size(); ++i)
            print_object(out, tree.objects[i], static_cast<int>(i), d[i], tree.explicit_links);
    }
    if (!m.strings.empty()) out += "\n";
    for (std::size_t s = 0; s < m.strings.size(); ++s)
        out += "string " + std::to_string(s) + " " + quote(m.strings[s]) + "\n";
    for (std::size_t i = 0; i < m.images.size(); ++i) {
        out += "\nfreeimage " + std::to_string(i);
        print_image(out, m.images[i], "    ");
    }
    return out;
}

// Works in two passes. The first writes all texts and gives each text object, icon and image an
// index; the later ones write bitmaps and tables, whose positions turn these indexes into offsets.
// On failure the result is empty and error says why.
std::vector<uint8_t> write_binary(const Model& m, std::string& error) {
    using namespace host::aes::rsc;
    Writer w;
    // Parallel to the objects of each tree. An entry is the plain value, the offset of a string,
    // or an index into teds, icons or images, depending on the kind of the object.
    std::vector<std::vector<uint32_t>> obspec(m.trees.size());
    std::vector<TedOffsets> teds;
    std::vector<IconOffsets> icons;
    std::vector<ImageOffsets> images;

    // Strings first, then bitmaps, then the tables, objects and tree index.
    for (std::size_t t = 0; t < m.trees.size(); ++t) {
        for (const Object& o : m.trees[t].objects) {
            uint32_t s = o.obspec;
            switch (spec_kind(o.type)) {
                case SpecKind::String: s = w.text(o.text); break;
                case SpecKind::Tedinfo:
                    s = static_cast<uint32_t>(teds.size());
                    // Braced initialisers are evaluated left to right, so text, template and
                    // validation text stand in the file in that order.
                    teds.push_back(
                        {&o.ted, w.text(o.ted.text), w.text(o.ted.tmplt), w.text(o.ted.valid)});
                    break;
                case SpecKind::Iconblk:
                    s = static_cast<uint32_t>(icons.size());
                    icons.push_back({&o.icon, w.text(o.icon.text)});
                    break;
                case SpecKind::Bitblk:
                    s = static_cast<uint32_t>(images.size());
                    images.push_back({&o.image});
                    break;
                default: break;
            }
            obspec[t].push_back(s);
        }
    }
    std::vector<uint32_t> strings;
    for (const std::string& s : m.strings) strings.push_back(w.text(s));
    // Free images share the table with object images but come after them, so the indexes handed
    // out above stay valid. This is the index of the first free one.
    std::size_t object_images = images.size();
    for (const Image& im : m.images) images.push_back({&im});

    w.align();
    const uint32_t imdata = w.here();
    // The order in which vector elements are filled here is also the order of the tables, so an
    // index means the same entry in both.
    for (IconOffsets& ic : icons) {
        ic.mask = w.bytes(ic.icon->mask);
        ic.data = w.bytes(ic.icon->data);
    }
    for (ImageOffsets& im : images) im.data = w.bytes(im.image->bytes);

    w.align();
    const uint32_t frstr = w.here();
    for (uint32_t s : strings) w.w32(s);
    // Zero marks the absence of free images; otherwise the table of their offsets starts here.
    const uint32_t frimg = m.images.empty() ? 0 : w.here();
    // The image table follows the offset table, which takes 4 bytes per free image, so its place
    // is known before either is written. With frimg at 200 and 3 free images it starts at 212.
    const uint32_t bitblk = frimg ? frimg + 4 * static_cast<uint32_t>(m.images.size()) : w.here();
    for (std::size_t i = 0; i < m.images.size(); ++i)
        w.w32(bitblk + static_cast<uint32_t>((object_images + i) * kBitblkSize));
    // Each entry takes 4 + 5 * 2 = 14 bytes. kBitblkSize has to agree, because the offsets above
    // and in the objects are computed from it.
    for (const ImageOffsets& im : images) {
        const Image& i = *im.image;
        w.w32(im.data);
        for (int16_t v : {i.wb, i.hl, i.x, i.y, i.color}) w.w16(static_cast<uint16_t>(v));
    }
    const uint32_t iconblk = w.here();
    // Three offsets and eleven words make 34 bytes an entry, which kIconblkSize must match.
    for (const IconOffsets& io : icons) {
        const Icon& i = *io.icon;
        w.w32(io.mask);
        w.w32(io.data);
        w.w32(io.text);
        for (int16_t v : {i.ib_char, i.xchar, i.ychar, i.xicon, i.yicon, i.wicon, i.hicon, i.xtext,
                          i.ytext, i.wtext, i.htext})
            w.w16(static_cast<uint16_t>(v));
    }
    const uint32_t tedinfo = w.here();
    // Three offsets and eight words make 28 bytes an entry, which kTedinfoSize must match.
    for (const TedOffsets& to : teds) {
        const Ted& t = *to.ted;
        w.w32(to.text);
        w.w32(to.tmplt);
        w.w32(to.valid);
        // The lengths count the ending zero, so "OK" has 3. They are capped at what the signed
        // 16-bit field can hold.
        int16_t txtlen = static_cast<int16_t>(std::min<std::size_t>(t.text.size() + 1, 32767));
        int16_t tmplen = static_cast<int16_t>(std::min<std::size_t>(t.tmplt.size() + 1, 32767));
        for (int16_t v : {t.font, t.junk1, t.just, t.color, t.junk2, t.thickness, txtlen, tmplen})
            w.w16(static_cast<uint16_t>(v));
    }
    const uint32_t object = w.here();
    std::vector<uint32_t> roots;
    std::size_t nobs = 0;
    for (std::size_t t = 0; t < m.trees.size(); ++t) {
        const Tree& tree = m.trees[t];
        // The tree index needs the offset of each root, which is the first object of its tree.
        roots.push_back(w.here());
        for (std::size_t i = 0; i < tree.objects.size(); ++i) {
            const Object& o = tree.objects[i];
            uint16_t flags = o.flags;
            // The model does not carry this bit: bit_names refuses it and read_binary strips it.
            // It is set here on the last object of each tree.
            if (i + 1 == tree.objects.size()) flags |= LASTOB;
            uint32_t s = obspec[t][i];
            switch (spec_kind(o.type)) {
                // The table position is known by now, so an index becomes an offset: entry 2 lies
                // two entry sizes past the start. String offsets and plain values go out
                // unchanged.
                case SpecKind::Tedinfo: s = tedinfo + s * kTedinfoSize; break;
                case SpecKind::Iconblk: s = iconblk + s * kIconblkSize; break;
                case SpecKind::Bitblk: s = bitblk + s * kBitblkSize; break;
                default: break;
            }
            for (int16_t v : {o.next, o.head, o.tail}) w.w16(static_cast<uint16_t>(v));
            for (uint16_t v : {o.type, flags, o.state}) w.w16(v);
            w.w32(s);
            for (uint16_t v : {o.x, o.y, o.w, o.h}) w.w16(v);
            ++nobs;
        }
    }
    const uint32_t trindex = w.here();
    for (uint32_t r : roots) w.w32(r);

    // Offsets in the header have 16 bits, and header() would silently cut larger ones, so this
    // test must come before it.
    if (w.here() > 0xFFFF) {
        error = "the file would be " + std::to_string(w.here()) +
                " bytes; a resource file holds at most 65535";
        return {};
    }
    // The place in this array is the word number in the header, so the order is part of the file
    // format. The last word is the size of the whole file.
    uint32_t words[18] = {0,
                          object,
                          tedinfo,
                          iconblk,
                          bitblk,
                          frstr,
                          static_cast<uint32_t>(kHeaderSize),
                          imdata,
                          frimg,
                          trindex,
                          static_cast<uint32_t>(nobs),
                          static_cast<uint32_t>(m.trees.size()),
                          static_cast<uint32_t>(teds.size()),
                          static_cast<uint32_t>(icons.size()),
                          static_cast<uint32_t>(images.size()),
                          static_cast<uint32_t>(m.strings.size()),
                          static_cast<uint32_t>(m.images.size()),
                          w.here()};
    for (int i = 0; i < 18; ++i) w.header(i, words[i]);

    // The loader's own checks have the last word: a file it would refuse is never written.
    std::string why;
    if (!parse_resource(w.out, why)) {
        error = "the resource would not load: " + why;
        return {};
    }
    // w.out is a member of a local object, so without the move it would be copied.
    return std::move(w.out);
}

std::optional<Model> read_binary(const std::vector<uint8_t>& bytes, std::string& error) {
    using namespace host::aes::rsc;
    std::optional<ParsedFile> f = parse_resource(bytes, error);
    if (!f) return std::nullopt;
    // Only the size named in the header counts; bytes after it are left out of the view.
    std::span<const uint8_t> b(bytes.data(), f->header.rssize);
    Model m;
    for (const FileTree& ft : f->trees) {
        Tree& tree = m.trees.emplace_back();
        for (int i = 0; i < ft.count; ++i) {
            // The file keeps the objects of all trees in one run. k counts through that run and
            // also indexes spec_index, while the links copied below are used as numbers within the
            // tree.
            int k = ft.first + i;
            const FileObject& fo = f->objects[k];
            Object o;
            o.type = fo.type;
            // write_binary sets the bit again, and the source syntax refuses it.
            o.flags = fo.flags & ~LASTOB;
            o.state = fo.state;
            o.x = fo.x;
            o.y = fo.y;
            o.w = fo.w;
            o.h = fo.h;
            o.next = fo.next;
            o.head = fo.head;
            o.tail = fo.tail;
            switch (spec_kind(fo.type)) {
                case SpecKind::Inline:
                case SpecKind::UserDefined:
                case SpecKind::Unknown: o.obspec = fo.obspec; break;
                case SpecKind::String: o.text = file_string(b, fo.obspec); break;
                case SpecKind::Tedinfo: {
                    // For the kinds with a table, spec_index gives the entry that belongs to
                    // object k, so the offset in obspec need not be turned back into an index
                    // here.
                    const FileTedinfo& t = f->tedinfos[f->spec_index[k]];
                    o.ted = {std::string(file_string(b, t.ptext)),
                             std::string(file_string(b, t.ptmplt)),
                             std::string(file_string(b, t.pvalid)),
                             t.font,
                             t.junk1,
                             t.just,
                             t.color,
                             t.junk2,
                             t.thickness};
                    break;
                }
                case SpecKind::Bitblk: o.image = image_from(f->bitblks[f->spec_index[k]], b); break;
                case SpecKind::Iconblk: {
                    const FileIconblk& i = f->iconblks[f->spec_index[k]];
                    // Mask and data each have n bytes. With n zero their offsets are not used and
                    // both stay empty.
                    std::size_t n = icon_bytes(i);
                    o.icon = {std::string(file_string(b, i.ptext)),
                              i.ib_char,
                              i.xchar,
                              i.ychar,
                              i.xicon,
                              i.yicon,
                              i.wicon,
                              i.hicon,
                              i.xtext,
                              i.ytext,
                              i.wtext,
                              i.htext,
                              {},
                              {}};
                    if (n) {
                        o.icon.mask.assign(b.begin() + i.pmask, b.begin() + i.pmask + n);
                        o.icon.data.assign(b.begin() + i.pdata, b.begin() + i.pdata + n);
                    }
                    break;
                }
            }
            tree.objects.push_back(std::move(o));
        }
        // Needs the finished tree. If indentation can express the structure, the source stays free
        // of links=; otherwise print_source writes them on each object.
        tree.explicit_links = !numbered_in_order(tree);
    }
    // The order of both lists is kept, since a free string or image is known only by its number.
    for (uint32_t s : f->free_strings) m.strings.emplace_back(file_string(b, s));
    for (int k : f->free_images) m.images.push_back(image_from(f->bitblks[k], b));
    return m;
}

}  // namespace rsctool
