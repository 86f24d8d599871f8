// Reading source: tokens, values, lines, trees.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "gem/aes.h"
#include "host/aes/resource_file.h"
#include "rsc/rsc_names.h"
#include "rsc/rsc_source.h"

namespace rsctool {
namespace {

using namespace rsctool::detail;
using host::aes::rsc::spec_kind;
using host::aes::rsc::SpecKind;

// A quoted text and a bare word both have an empty key, so a test for a bare word has to look at
// key and quoted together.
struct Token {
    std::string key;    // empty for a bare word or a quoted text
    std::string value;  // the word, the text, or what follows '='
    bool quoted = false;
};

// v is written only on success, so callers chain two calls and use both digits only after both
// have passed.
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
        // A backslash as the last character leaves the loop with i at the end, and is reported as
        // a missing closing quote.
        if (i >= s.size()) break;
        char e = s[i++];
        int hi, lo;
        if (e == '"' || e == '\\') {
            out += e;
        } else if (e == 'x' && i + 1 < s.size() && hex_digit(s[i], hi) && hex_digit(s[i + 1], lo) &&
                   (hi || lo)) {
            // \x41 gives 4 * 16 + 1 = 65. \x00 fails the hi || lo test and ends in the error
            // branch, as does an x without two hex digits after it.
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

// Splits a line into words, quoted texts and key=value pairs and appends them to out in order:
// at=1,2 "OK" gives the key at with the value 1,2 and then a quoted OK. On false, error holds the
// reason and out may hold the tokens before the bad one.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\r') {
            ++i;
            continue;
        }
        // A # opens a comment only where a token would start. Inside a word or an unquoted value
        // it is an ordinary character, so char=# gives the value #.
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            if (!read_quoted(line, i, t.value, error)) return false;
        } else {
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

// Takes the whole string as one number or fails. Only a leading 0x selects base 16, so 010 is ten,
// and -0x10 fails because base 10 stops at the x. errno is cleared first because strtol sets it on
// overflow but does not reset it on success.
bool parse_long(const std::string& s, long& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    bool is_hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    v = std::strtol(s.c_str(), &end, is_hex ? 16 : 10);
    return errno == 0 && end && *end == '\0';
}

// Gives one part more than there are separators: an empty string yields one empty part, and 1,,2
// yields three. The number readers notice a missing value this way, since parse_long refuses an
// empty part.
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

// Builds a Model from one text, line by line. handle_line picks a handler, which appends to model_
// and leaves owner_ and the tree fields ready for the lines that follow. Two closing steps settle
// what a single line cannot: finish_rows checks and packs a bitmap, and end_section links a tree.
// Errors are collected while reading goes on, so one run can report several. An instance serves
// one text, since run moves model_ out and does not reset line_no_.
class SourceReader {
public:
    // errors is kept by reference and must outlive the reader. It should arrive empty, because run
    // takes any entry in it as a failure.
    explicit SourceReader(std::vector<std::string>& errors) : errors_(errors) {}

    std::optional<Model> run(const std::string& text) {
        std::size_t pos = 0;
        // The <= lets an empty text, or the empty piece after a final newline, pass through once
        // as a blank line. Reading stops once 50 errors are gathered; the last tree is still
        // closed after that and may add more.
        while (pos <= text.size() && errors_.size() < 50) {
            std::size_t nl = text.find('\n', pos);
            std::string line =
                text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            ++line_no_;
            handle_line(line);
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        // No section line follows the last tree, so without this call its links would not be built
        // and its last bitmap would not be packed.
        end_section();
        if (model_.trees.empty() && errors_.empty()) error_at(1, "the source has no trees");
        if (!errors_.empty()) return std::nullopt;
        return std::move(model_);
    }

private:
    // Where bitmap rows go: the last image or icon, until another line comes.
    struct RowOwner {
        // At most one of image and icon is set. Both point into model_, so finish_rows has to use
        // them before another object or image is appended, which can move the storage.
        Image* image = nullptr;
        Icon* icon = nullptr;
        // Errors found once the rows have ended are reported on this line, the owner's own, and
        // not on the later line that ended them.
        int line = 0;
        // Set when wb, hl or bytes was given; rows are then refused.
        bool explicit_bytes = false;
        // Set when picture= fixed the icon's size, which the rows must then match; otherwise the
        // rows set the size.
        bool has_picture = false;
    };

    std::vector<std::string>& errors_;
    Model model_;
    int line_no_ = 0;
    bool in_tree_ = false;
    std::vector<std::pair<int, int>> stack_;  // indent and index of open ancestors
    // Holds -1 for the root and for an object with links=.
    std::vector<int> parent_;                 // per object of the current tree
    std::vector<int> lines_;                  // line of each object of the current tree
    // Above 0, the tree keeps the links it was given and end_section does not use the nesting.
    int links_given_ = 0;
    RowOwner owner_;
    // Rows gathered for owner_, without their bars and all of one width.
    std::vector<std::string> rows_;

    // The setting handlers look for this leading number and colon to see whether the current line
    // already has a message, so the format has to stay in step with them.
    void error_at(int line, const std::string& msg) {
        errors_.push_back(std::to_string(line) + ": " + msg);
    }
    void error(const std::string& msg) { error_at(line_no_, msg); }

    void handle_line(const std::string& line) {
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line[indent] == '#' || line[indent] == '\r') return;
        if (line[indent] == '\t') return error("tabs are not allowed; indent with blanks");
        if (line[indent] == '|') return add_row(line.substr(indent));
        // Must come before the handlers below, which append to the lists owner_ points into. Blank
        // and comment lines have returned already, so they may stand between the rows of a bitmap.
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
        // The cast keeps a byte above 127 from reaching isdigit as a negative value.
        if (!first.value.empty() && std::isdigit(static_cast<unsigned char>(first.value[0])))
            return object_line(static_cast<int>(indent), tokens);
        error("unknown line '" + first.value + "': expected tree, string, freeimage or an object");
    }

    // The numbers in the source are a check, not an address: items are appended in order and the
    // number must equal the count so far. With two trees read, only tree 2 is accepted.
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

    void start_tree(const std::vector<Token>& t) {
        // Closes the tree before and clears in_tree_, so after a wrong tree number the objects
        // that follow are refused rather than added to the older tree.
        end_section();
        if (!expect_index(t, model_.trees.size(), "tree")) return;
        // Extra words are reported but the tree still opens, so its objects are not refused as
        // well.
        if (t.size() > 2) error("tree takes only its number");
        model_.trees.emplace_back();
        in_tree_ = true;
    }

    // The texts after the number are joined with nothing between them: string 0 "ab" "cd" stores
    // abcd.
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
        explicit_bytes_ = false;
        for (std::size_t k = 2; k < t.size(); ++k)
            if (!image_setting(t[k], im)) break;
        // Set even after a wrong setting, so that the rows below are not also reported as having
        // no owner.
        owner_ = {&im, nullptr, line_no_, explicit_bytes_, false};
    }

    // --- values

    bool number(const Token& t, long low, long high, long& v) {
        // The order matters: v holds a value to compare only once parse_long has succeeded.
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
        // Both sizes are needed. For a count of 2, the value 1,2,x leaves two numbers in out but
        // has three parts, while 1,x has two parts but leaves one number.
        if (t.quoted || out.size() != count || parts.size() != count) {
            error("'" + t.key + "' needs " + std::to_string(count) +
                  " numbers, separated by commas");
            return false;
        }
        return true;
    }

    // cells[+adj|-adj]: cells 0..255, adjustment -127..128.
    bool cell_value(const std::string& s, uint16_t& word) {
        // The search starts at 1 so that a sign in front belongs to the cell count, where -1 then
        // fails the range test.
        std::size_t k = s.find_first_of("+-", 1);
        long cells, adj = 0;
        if (!parse_long(s.substr(0, k), cells) || cells < 0 || cells > 255) return false;
        if (k != std::string::npos) {
            std::string a = s.substr(k + 1);
            // Only decimal digits may follow the sign, so 1+-3 and 1+0x3 fail here.
            if (a.empty() || !std::all_of(a.begin(), a.end(), ::isdigit)) return false;
            if (!parse_long(a, adj)) return false;
            if (s[k] == '-') adj = -adj;
            if (adj < -127 || adj > 128) return false;
        }
        // Cells go into the low byte and the adjustment into the high byte: 2+3 gives 0x0302 and
        // 2-1 gives 0xFF02. The range ends at -127 because -128 and +128 would share the byte
        // 0x80.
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

    // Combines the parts of a list such as SELECTED|0x100 by OR. Names match in any letter case. A
    // part that is no name may be a number from 1 to 0xFFFF, so 0 is refused. On failure bits may
    // hold the parts before the bad one.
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
        // The address tells the flag list from the state list, as both come through here. The two
        // names were refused above; this catches the same bits given as numbers.
        if (&names[0] == &kFlags[0] && (bits & (LASTOB | INDIRECT))) {
            error("flag bits LASTOB and INDIRECT cannot be given");
            return false;
        }
        return true;
    }

    // char='5' gives the character's code, 53, while char=5 gives 5. The cast keeps a byte above
    // 127 positive, so 0xE9 becomes 233.
    bool char_value(const Token& t, long& v) {
        const std::string& s = t.value;
        if (!t.quoted && s.size() == 3 && s[0] == '\'' && s[2] == '\'') {
            v = static_cast<unsigned char>(s[1]);
            return true;
        }
        return number(t, 0, 255, v);
    }

    // Serves free images and image objects alike. A known key with a bad number fails its own
    // branch and drops through to the last else, by which time number or numbers has already
    // reported it.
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
            // wb, hl and bytes may come in any order, so finish_rows checks that they agree once
            // the whole line has been read.
            explicit_bytes_ = true;
        } else if (t.key == "hl" && number(t, 0, 32767, v)) {
            im.hl = static_cast<int16_t>(v);
            explicit_bytes_ = true;
        } else if (t.key == "bytes") {
            im.bytes.clear();
            int hi, lo;
            for (std::size_t k = 0; k + 1 < t.value.size(); k += 2) {
                if (!hex_digit(t.value[k], hi) || !hex_digit(t.value[k + 1], lo)) break;
                im.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            // A bad digit ends the loop early: 0FZ1 leaves one byte, which stands for 2 digits
            // against the 4 given. An odd length fails by itself.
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
            if (!parse_long(t[1].value, tv) || tv < 0 || tv > 255)
                return error("unknown object type '" + t[1].value + "'");
            // A type without a name is given as a number and stays in the low byte; the high byte
            // is left to ext=.
            o.type = static_cast<uint16_t>(tv);
        }
        // The kind decides which field takes the text, which settings are known and whether bitmap
        // rows may follow.
        SpecKind kind = spec_kind(o.type);
        int links_before = links_given_;
        // The object joins the tree even when a setting is wrong, so that
        // the numbers of the objects after it stay right.
        bool have_text = false;
        // The setting handlers report back through these two members, so they are cleared before
        // each object's settings are read.
        explicit_bytes_ = picture_given_ = false;
        for (std::size_t k = 2; k < t.size(); ++k) {
            if (t[k].key.empty()) {
                if (!t[k].quoted) {
                    error("unexpected word '" + t[k].value + "'");
                    break;
                }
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
        // An icon may go without a text; strings and text objects may not.
        if ((kind == SpecKind::String || kind == SpecKind::Tedinfo) && !have_text)
            error("a " + t[1].value + " needs its text in quotes");
        // Links given by hand make the nesting of the lines meaningless.
        if (links_given_ == links_before)
            place(indent, index);
        else
            parent_.push_back(-1);
        // The tree's objects, parent_ and lines_ each grow by one per object, as end_section reads
        // parent_ by object index.
        tree.objects.push_back(std::move(o));
        lines_.push_back(line_no_);
        // owner_ is set after the push because it must point at the object inside the tree and not
        // at the local o, which has been moved from.
        if (kind == SpecKind::Bitblk)
            owner_ = {&tree.objects.back().image, nullptr, line_no_, explicit_bytes_, false};
        if (kind == SpecKind::Iconblk)
            owner_ = {nullptr, &tree.objects.back().icon, line_no_, false, picture_given_};
    }

    bool picture_given_ = false;
    bool explicit_bytes_ = false;

    // Applies one key=value to o. The keys shared by all kinds return at once; the others depend
    // on kind. On false object_line stops reading settings, so those after a bad one are not
    // looked at.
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
            // Replaces the high byte and keeps the type: 0x14 with ext=2 becomes 0x0214.
            o.type = static_cast<uint16_t>((o.type & 0xFF) | (v << 8));
            return true;
        }
        if (k == "links") {
            if (!numbers(t, 3, -1, 32767, p)) return false;
            o.next = static_cast<int16_t>(p[0]);
            o.head = static_cast<int16_t>(p[1]);
            o.tail = static_cast<int16_t>(p[2]);
            // Also tells object_line not to place this object by its indentation.
            ++links_given_;
            return true;
        }
        switch (kind) {
            case SpecKind::Inline:
                if (k == "frame" && number(t, -128, 127, v)) {
                    // The word holds the character in bits 24-31, the frame in 16-23 and the color
                    // in 0-15. Each key replaces its own bits, so the order is free: char='A'
                    // frame=1 color=0x1180 gives 0x41011180. Masking with 0xFF keeps a negative
                    // frame out of the character's byte.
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
        // Both keys take quoted text only; unquoted they match no branch below and are reported as
        // unknown settings.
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
            // Names are tried before numbers, so just=center stores 2, and a word that is no name
            // gets the message from number.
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
            // Values from 0x8000 up turn negative in the signed field but keep their 16 bits:
            // 0x8041 is stored as -32703.
            ic.ib_char = static_cast<int16_t>(v);
        } else if (k == "charpos" && numbers(t, 2, -32768, 32767, p)) {
            ic.xchar = static_cast<int16_t>(p[0]);
            ic.ychar = static_cast<int16_t>(p[1]);
        } else if (k == "picture" && numbers(t, 4, -32768, 32767, p)) {
            ic.xicon = static_cast<int16_t>(p[0]);
            ic.yicon = static_cast<int16_t>(p[1]);
            ic.wicon = static_cast<int16_t>(p[2]);
            ic.hicon = static_cast<int16_t>(p[3]);
            // object_line passes this on in owner_, so that finish_rows checks the rows against
            // this size instead of overwriting it.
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
        // With ancestors of the same or greater indent popped, the top of the stack is the parent.
        // Objects 0 to 3 at indents 2, 4, 6 and 4 get the parents -1, 0, 1 and 0.
        if (stack_.empty() && index != 0) {
            error("object " + std::to_string(index) +
                  " is not indented below the root; a tree has one root");
            // The root stands in as parent because end_section still links the tree after this
            // error and needs a valid index.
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
        if (!owner_.image && !owner_.icon)
            return error("a bitmap row must follow an image, an icon or a freeimage");
        // Starting at 1 passes the opening bar. A row of 16 pixels closes at index 17, and the
        // substr below then takes 16 characters from index 1.
        std::size_t close = text.find('|', 1);
        if (close == std::string::npos) return error("a bitmap row must end with '|'");
        std::string rest = text.substr(close + 1);
        std::size_t r = rest.find_first_not_of(" \r");
        if (r != std::string::npos && rest[r] != '#')
            return error("only a comment may follow a bitmap row");
        std::string row = text.substr(1, close - 1);
        // An icon has two bitmaps, mask and data, so it needs four characters where an image needs
        // two.
        const char* allowed = owner_.icon ? ".#ox" : ".#";
        if (row.find_first_not_of(allowed) != std::string::npos)
            return error(owner_.icon ? "an icon row holds only '.', '#', 'o' and 'x'"
                                     : "an image row holds only '.' and '#'");
        if (!rows_.empty() && row.size() != rows_[0].size())
            return error("every row of a bitmap must be as wide as the first");
        // Whole words make width / 8 an even number of bytes, which set_pixel needs to address
        // both bytes of a word.
        if (row.empty() || row.size() % 16)
            return error("a bitmap row must be a whole number of 16-pixel words wide");
        rows_.push_back(row);
    }

    void finish_rows() {
        if (!owner_.image && !owner_.icon) return;
        // Owner and rows are taken and cleared before any check can return, so a bitmap is settled
        // once and its rows do not reach the next owner. A second call, as when end_section
        // follows handle_line, finds no owner and does nothing.
        RowOwner o = owner_;
        owner_ = {};
        std::vector<std::string> rows = std::move(rows_);
        rows_.clear();
        int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        int height = static_cast<int>(rows.size());
        // Keeps the row count and the bytes per row within int16_t for the casts to hl and wb.
        if (height > 32767 || width / 8 > 32767) return error_at(o.line, "the bitmap is too large");
        if (o.image) {
            Image& im = *o.image;
            if (o.explicit_bytes) {
                if (!rows.empty()) return error_at(o.line, "give either rows or wb/hl/bytes");
                if (im.bytes.size() != static_cast<std::size_t>(im.wb) * im.hl)
                    return error_at(o.line, "'bytes' must hold wb times hl bytes");
                return;
            }
            if (rows.empty()) return error_at(o.line, "an image needs rows of '#' and '.'");
            im.wb = static_cast<int16_t>(width / 8);
            im.hl = static_cast<int16_t>(height);
            // Two rows of 32 pixels give wb 4, hl 2 and 8 zero bytes, in which only the # pixels
            // are then set.
            im.bytes.assign(static_cast<std::size_t>(im.wb) * im.hl, 0);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    if (rows[r][c] == '#') set_pixel(im.bytes, im.wb, c, r);
            return;
        }
        Icon& ic = *o.icon;
        if (!o.has_picture) {
            // Without picture= the rows set the size. No rows give 0 by 0, which the next test
            // accepts as an icon without bitmaps.
            ic.wicon = static_cast<int16_t>(width);
            ic.hicon = static_cast<int16_t>(height);
        }
        // An icon without bitmap words (zero width or height) has no rows.
        bool no_bits = (ic.wicon + 15) / 16 == 0 || ic.hicon == 0;
        // The sign tests are needed because a width of -5 also gives (-5 + 15) / 16 = 0.
        if (no_bits && rows.empty() && ic.wicon >= 0 && ic.hicon >= 0) {
            ic.mask.clear();
            ic.data.clear();
            return;
        }
        // A picture 20 pixels wide needs rows of (20 + 15) / 16 * 16 = 32 pixels, while wicon
        // stays 20. The height must match exactly.
        if (ic.wicon < 0 || ic.hicon < 0 || (ic.wicon + 15) / 16 * 16 != width ||
            ic.hicon != height) {
            return error_at(o.line, "the icon's rows must match its picture size (" +
                                        std::to_string(ic.wicon) + "x" + std::to_string(ic.hicon) +
                                        ", rows padded to 16-pixel words)");
        }
        int wb = width / 8;
        ic.mask.assign(static_cast<std::size_t>(wb) * height, 0);
        ic.data = ic.mask;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                char ch = rows[r][c];
                // # sets the pixel in both bitmaps, o only in the mask, x only in the data, and a
                // dot in neither.
                if (ch == '#' || ch == 'o') set_pixel(ic.mask, wb, c, r);
                if (ch == '#' || ch == 'x') set_pixel(ic.data, wb, c, r);
            }
        }
    }

    // --- end of a tree: links from the nesting, or as given

    void end_section() {
        // Comes before the in_tree_ test because a freeimage stands outside any tree and its rows
        // need settling too.
        finish_rows();
        if (!in_tree_) return;
        in_tree_ = false;
        Tree& tree = model_.trees.back();
        const int n = static_cast<int>(tree.objects.size());
        int tree_line = lines_.empty() ? line_no_ : lines_[0];
        if (n == 0) {
            error_at(line_no_,
                     "tree " + std::to_string(model_.trees.size() - 1) + " has no objects");
        } else if (links_given_ > 0) {
            if (links_given_ != n)
                error_at(tree_line, "give links= on every object of a tree or on none");
            tree.explicit_links = true;
        } else {
            for (Object& o : tree.objects) o.next = o.head = o.tail = NIL;
            std::vector<int> last(n, -1);
            // Each object is hung on its parent as the last child so far, its next pointing back
            // to the parent; a later sibling then overwrites that next. With parents -1, 0, 1, 0,
            // object 1 first gets next 0 and then next 3, object 3 keeps next 0, and the root ends
            // with head 1 and tail 3.
            for (int i = 1; i < n; ++i) {
                int p = parent_[i];
                Object& parent = tree.objects[p];
                if (parent.head == NIL)
                    parent.head = static_cast<int16_t>(i);
                else
                    tree.objects[last[p]].next = static_cast<int16_t>(i);
                last[p] = i;
                parent.tail = static_cast<int16_t>(i);
                tree.objects[i].next = static_cast<int16_t>(p);
            }
        }
        // These describe a single tree. Entries left over would shift the next tree's parent
        // indexes and could give its root a parent.
        stack_.clear();
        parent_.clear();
        lines_.clear();
        links_given_ = 0;
    }
};

}  // namespace

// Gives a model only when errors is empty at the end, so pass an empty vector. Messages start with
// a line number and a colon.
std::optional<Model> parse_source(const std::string& text, std::vector<std::string>& errors) {
    SourceReader reader(errors);
    return reader.run(text);
}

// On failure the messages have already gone to stderr and the caller gets nullopt. Each message
// brings its own line number, so putting the path in front gives path:12: and the text. tool
// appears only when the file cannot be opened.
std::optional<Model> parse_source_file(const std::string& path, const char* tool) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: %s: cannot be read\n", tool, path.c_str());
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    std::optional<Model> model = parse_source(text.str(), errors);
    if (!model) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "%s:%s\n", path.c_str(), e.c_str());
    }
    return model;
}

}  // namespace rsctool
