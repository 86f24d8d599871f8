// Printing a Model as source.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "gem/aes.h"
#include "host/aes/resource_file.h"
#include "rsc/rsc_names.h"
#include "rsc/rsc_source.h"

namespace rsctool {
namespace {

using namespace rsctool::detail;
using host::aes::rsc::spec_kind;
using host::aes::rsc::SpecKind;

// Renders a string as a double-quoted literal for every text field in the output. Quotes and
// backslashes gain a leading backslash, and a byte outside printable ASCII becomes \x with two hex
// digits, so byte 0x0A prints as \x0A. An empty string still yields a pair of quotes.
std::string quote(const std::string& s) {
    std::string out = "\"";
    // Iterating as unsigned char keeps bytes from 0x80 up positive, so they fail the range test
    // below and format as two digits rather than as a sign-extended int.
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

// Splits a coordinate word into a cell count in the low byte and a signed adjustment in the high
// byte. 0x0105 prints as "5+1" and 0xFF05 as "5-1"; a zero adjustment is left out.
std::string coord(uint16_t word) {
    int cells = word & 0xFF;
    int adj = word >> 8;
    // Only values above 128 wrap to negative, so a high byte of 0x80 prints as +128 and 0x81 as
    // -127.
    if (adj > 128) adj -= 256;
    std::string s = std::to_string(cells);
    if (adj > 0) s += "+" + std::to_string(adj);
    if (adj < 0) s += std::to_string(adj);
    return s;
}

// Joins the names of the set bits with "|". Each matched bit is cleared from the local copy, so
// what remains after the table has no name and is written as one hex number per bit; no set bit is
// lost.
std::string bits_text(uint16_t bits, std::span<const Name> names) {
    std::string out;
    for (const Name& n : names) {
        if (bits & n.value) {
            out += (out.empty() ? "" : "|") + std::string(n.name);
            bits &= ~n.value;
        }
    }
    for (int b = 0; b < 16; ++b)
        if (bits & (1u << b)) out += (out.empty() ? "" : "|") + hex(1u << b, 4);
    return out;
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

// Finishes the line the caller began, then draws the picture below it. Color 1 and position 0,0
// are defaults and are omitted.
void print_image(std::string& out, const Image& im, const std::string& indent) {
    if (im.color != 1) out += " color=" + std::to_string(im.color);
    if (im.x || im.y) out += " pos=" + std::to_string(im.x) + "," + std::to_string(im.y);
    // Rows can be drawn only for a positive, even byte width and a positive height. Other sizes
    // are written as plain numbers, with the raw bytes in hex if there are some, so odd dimensions
    // still show up in the text.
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
        // One character per pixel, eight per byte: wb=4 gives rows of 32 characters between the
        // bars.
        for (int c = 0; c < im.wb * 8; ++c) out += pixel(im.bytes, im.wb, c, r) ? '#' : '.';
        out += "|\n";
    }
}

void print_icon(std::string& out, const Icon& ic, const std::string& indent) {
    auto pair = [](int16_t a, int16_t b) { return std::to_string(a) + "," + std::to_string(b); };
    out += " ibchar=" + hex(static_cast<uint16_t>(ic.ib_char), 4);
    out += " charpos=" + pair(ic.xchar, ic.ychar);
    out += " picture=" + pair(ic.xicon, ic.yicon) + "," + pair(ic.wicon, ic.hicon);
    out += " label=" + pair(ic.xtext, ic.ytext) + "," + pair(ic.wtext, ic.htext) + "\n";
    // Rounds the pixel width up to whole 16-bit words, counted in bytes: a width of 20 gives 35 /
    // 16 = 2 words, so 4 bytes and 32 columns. A width of zero gives 0, and the loop then draws
    // nothing.
    int wb = (ic.wicon + 15) / 16 * 2;
    for (int r = 0; r < ic.hicon && wb > 0; ++r) {
        out += indent + "|";
        for (int c = 0; c < wb * 8; ++c) {
            bool m = pixel(ic.mask, wb, c, r), d = pixel(ic.data, wb, c, r);
            // Both bitmaps share one drawing: '#' is set in mask and data, 'o' in mask only, 'x'
            // in data only, '.' in neither.
            out += m ? (d ? '#' : 'o') : (d ? 'x' : '.');
        }
        out += "|\n";
    }
}

// Writes one object: common fields first, then whatever its kind needs. Each branch of the final
// switch ends the line itself, because images and icons continue with rows beneath it.
void print_object(std::string& out, const Object& o, int index, int depth, bool links) {
    std::string indent(2 + 2 * depth, ' ');
    out += indent + std::to_string(index) + " ";
    const char* name = type_name(o.type);
    // A type without a name falls back to its low byte as a number; a nonzero high byte follows
    // separately as ext.
    out += name ? name : std::to_string(o.type & 0xFF);
    SpecKind kind = spec_kind(o.type);
    if (kind == SpecKind::String) out += " " + quote(o.text);
    if (kind == SpecKind::Tedinfo) out += " " + quote(o.ted.text);
    if (kind == SpecKind::Iconblk) out += " " + quote(o.icon.text);
    if (o.type >> 8) out += " ext=" + std::to_string(o.type >> 8);
    out += " at=" + coord(o.x) + "," + coord(o.y) + " size=" + coord(o.w) + "," + coord(o.h);
    if (o.flags) out += " flags=" + bits_text(o.flags, kFlags);
    if (o.state) out += " state=" + bits_text(o.state, kStates);
    if (links) {
        out += " links=" + std::to_string(o.next) + "," + std::to_string(o.head) + "," +
               std::to_string(o.tail);
    }
    std::string rows_indent = indent + "    ";
    switch (kind) {
        case SpecKind::Inline: {
            int ch = static_cast<int>(o.obspec >> 24);
            // The frame byte is signed, so obspec 0x41FF1100 gives char 'A', frame -1 and color
            // 1100.
            int frame = static_cast<int8_t>((o.obspec >> 16) & 0xFF);
            if (ch) {
                // Space, the single quote, the backslash and nonprintable codes are written in
                // hex, which keeps the quoted form to one plain character.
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
            if (t.font != 3) out += " font=" + std::to_string(t.font);
            // The range test guards the index into kJust. Value 0 is the default and prints
            // nothing; values outside 0 to 2 print as numbers.
            if (t.just >= 0 && t.just <= 2) {
                if (t.just) out += std::string(" just=") + kJust[t.just].name;
            } else {
                out += " just=" + std::to_string(t.just);
            }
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
    // One pass in index order suffices only if each parent has a lower index than its children,
    // since d[p] must be final before it is passed down. Trees numbered in nesting order meet
    // this.
    std::vector<int> d(t.objects.size(), 0);
    for (std::size_t p = 0; p < t.objects.size(); ++p) {
        int c = t.objects[p].head;
        // The last sibling's next leads back to the parent, which ends the chain. The other tests
        // stop at negative links, at the root and at indexes beyond the tree.
        while (c > 0 && c != static_cast<int>(p) && static_cast<std::size_t>(c) < d.size()) {
            d[c] = d[p] + 1;
            c = t.objects[c].next;
        }
    }
    return d;
}

}  // namespace

std::string print_source(const Model& m) {
    std::string out;
    for (std::size_t t = 0; t < m.trees.size(); ++t) {
        const Tree& tree = m.trees[t];
        out += (t ? "\n" : "") + std::string("tree ") + std::to_string(t) + "\n";
        // With explicit links the objects are listed flat at depth 0 and each line carries its
        // links; otherwise indentation alone conveys the nesting.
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

}  // namespace rsctool
