// The readable form of a GEM resource file, and its two translations.
//
// A source file is line-oriented; '#' starts a comment outside quotes.
//
//   tree N                        the next tree (N counts from 0)
//     I TYPE ["text"] key=value   object I of the tree; children are indented
//                                 deeper than their parent, siblings alike
//     |..##..|                    a bitmap row of the image or icon above
//   string N "text"               free string N (adjacent quoted parts join)
//   freeimage N key=value         free image N, its rows below
//
// Types: box ibox boxchar text boxtext ftext fboxtext image icon button
// string title userdef, or a number. Every object takes at=X,Y size=W,H
// (character cells, with a signed pixel adjustment: 1+2, 3-1; width 80 and
// height 25 mean the whole screen), flags=A|B, state=A|B and ext=N (the
// extended type). box/ibox/boxchar: frame=thickness color=0xWORD char='c'.
// Text objects: "text" tmpl="..." valid="..." font= just=left|right|center
// color= frame= junk=a,b. image: color= pos=x,y with rows of '#' (1) and '.'
// (0), 16 pixels to a word. icon: "caption" ibchar= charpos=x,y
// picture=x,y,w,h label=x,y,w,h with rows of '#' (mask and image), 'o' (mask
// only), 'x' (image only) and '.'. userdef and numbered types: value=0xVALUE.
// links=next,head,tail gives an object's links by hand (the decompiler's
// form for a tree whose numbering does not follow its nesting).
//
//   parse_source    source text to a Model; errors carry line numbers
//   parse_source_file  the same for a file, its errors told on standard error
//   print_source    a Model as source text
//   write_binary    a Model as a PC GEM resource file (little-endian)
//   read_binary     a checked resource file as a Model
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rsctool {

struct Ted {
    std::string text, tmplt, valid;
    int16_t font = 3, junk1 = 0, just = 0, color = 0, junk2 = 0, thickness = 0;
    bool operator==(const Ted&) const = default;
};

// A one-plane bitmap in standard format, as the file keeps it: wb bytes a
// row, 16-bit words low byte first, the top bit of each word leftmost.
struct Image {
    int16_t wb = 0, hl = 0, x = 0, y = 0, color = 1;
    std::vector<uint8_t> bytes;
    bool operator==(const Image&) const = default;
};

struct Icon {
    std::string text;
    int16_t ib_char = 0x1000, xchar = 0, ychar = 0, xicon = 0, yicon = 0, wicon = 0, hicon = 0,
            xtext = 0, ytext = 0, wtext = 0, htext = 0;
    std::vector<uint8_t> mask, data;  // (wicon + 15) / 16 words a row
    bool operator==(const Icon&) const = default;
};

struct Object {
    uint16_t type = 0;  // extended type in the high byte
    uint16_t flags = 0, state = 0;
    uint16_t x = 0, y = 0, w = 0, h = 0;  // cells low, pixel adjustment high
    uint32_t obspec = 0;                  // inline value (box, ibox, boxchar, userdef, numbered)
    std::string text;                     // button, string, title
    Ted ted;
    Image image;
    Icon icon;
    int16_t next = -1, head = -1, tail = -1;
    bool operator==(const Object&) const = default;
};

struct Tree {
    std::vector<Object> objects;
    bool explicit_links = false;
    bool operator==(const Tree&) const = default;
};

struct Model {
    std::vector<Tree> trees;
    std::vector<std::string> strings;
    std::vector<Image> images;
    bool operator==(const Model&) const = default;
};

// On failure, errors holds lines "LINE: message" and the result is empty.
std::optional<Model> parse_source(const std::string& text, std::vector<std::string>& errors);
// Reads and parses the source file at path; what went wrong is told on
// standard error as "TOOL: PATH: cannot be read" or "PATH:LINE: message".
std::optional<Model> parse_source_file(const std::string& path, const char* tool);
std::string print_source(const Model& model);
// Empty on failure, with error set (too large for 16-bit offsets, ...).
std::vector<uint8_t> write_binary(const Model& model, std::string& error);
std::optional<Model> read_binary(const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace rsctool
