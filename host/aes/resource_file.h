// GEM resource files: checking the bytes, then building native trees.
//
// A resource file holds 16-bit words and 32-bit offsets from its start, low
// byte first. Nothing in it is trusted: parse_resource checks every count,
// offset, string end, image extent and tree link before anything is built, so
// a truncated or damaged file is refused and never read outside its bytes.
// build_resource then makes the in-memory form the accessory sees: OBJECT
// arrays whose ob_spec is a host pointer (or the inline value of G_BOX, G_IBOX
// and G_BOXCHAR), TEDINFO, ICONBLK and BITBLK records with pointers, and its
// own copies of every string and image. The rsrc_* calls (resource.cpp) and
// the resource tools share this code.
//
//   parse_resource   check a file's bytes; the decoded tables, or an error
//   file_string      a checked string at an offset (empty for a nil offset)
//   image_bytes      bytes of a BITBLK's bitmap; icon_bytes likewise
//   build_resource   the native form of a checked file, coordinates in pixels
//   fix_object       one object's character coordinates to pixels
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gem/aes.h"

namespace host::aes::rsc {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kObjectSize = 24;
constexpr std::size_t kTedinfoSize = 28;
constexpr std::size_t kIconblkSize = 34;
constexpr std::size_t kBitblkSize = 14;
constexpr uint32_t kNil = 0xFFFFFFFF;  // an offset that names nothing

struct FileHeader {
    uint16_t vrsn, object, tedinfo, iconblk, bitblk, frstr, string, imdata, frimg, trindex;
    uint16_t nobs, ntree, nted, nib, nbb, nstring, nimages, rssize;
};

struct FileObject {
    int16_t next, head, tail;
    uint16_t type, flags, state;
    uint32_t obspec;
    uint16_t x, y, w, h;  // low byte cells, high byte signed pixel adjustment
};

struct FileTedinfo {
    uint32_t ptext, ptmplt, pvalid;
    int16_t font, junk1, just, color, junk2, thickness, txtlen, tmplen;
};

struct FileIconblk {
    uint32_t pmask, pdata, ptext;
    int16_t ib_char, xchar, ychar, xicon, yicon, wicon, hicon, xtext, ytext, wtext, htext;
};

struct FileBitblk {
    uint32_t pdata;
    int16_t wb, hl, x, y, color;
};

struct FileTree {
    int first;  // index of its root in the object table
    int count;  // objects up to the one with LASTOB
};

// What a checked file holds, decoded. Offsets are still file offsets.
struct ParsedFile {
    FileHeader header{};
    std::vector<FileObject> objects;
    std::vector<FileTedinfo> tedinfos;
    std::vector<FileIconblk> iconblks;
    std::vector<FileBitblk> bitblks;
    std::vector<uint32_t> free_strings;  // string offsets (or kNil)
    std::vector<int> free_images;        // BITBLK indices
    std::vector<FileTree> trees;
    std::vector<int> spec_index;  // per object: its TEDINFO/ICONBLK/BITBLK index, else -1
};

// Whether a type's ob_spec names a string, a TEDINFO, an ICONBLK or a BITBLK.
enum class SpecKind { Inline, String, Tedinfo, Iconblk, Bitblk, UserDefined, Unknown };
SpecKind spec_kind(uint16_t ob_type);

// Checks every part of a file; on failure error says what is wrong.
std::optional<ParsedFile> parse_resource(std::span<const uint8_t> bytes, std::string& error);

// The NUL-ended string at a checked offset; empty for kNil.
std::string_view file_string(std::span<const uint8_t> bytes, uint32_t offset);
std::size_t image_bytes(const FileBitblk& b);
std::size_t icon_bytes(const FileIconblk& i);  // of the mask, and again of the data

// Cell and screen sizes for the coordinate fix-up.
struct Metrics {
    int16_t char_w = 8;
    int16_t char_h = 16;
    int16_t screen_w = 640;
    int16_t screen_h = 480;
};

// A loaded resource: the native records and the memory they point into.
class Resource {
public:
    std::vector<OBJECT> objects;
    std::vector<TEDINFO> tedinfos;
    std::vector<ICONBLK> iconblks;
    std::vector<BITBLK> bitblks;
    std::vector<OBJECT*> trees;
    std::vector<int> tree_sizes;
    std::vector<char*> free_strings;   // R_FRSTR slots
    std::vector<BITBLK*> free_images;  // R_FRIMG slots

private:
    friend std::unique_ptr<Resource> build_resource(const ParsedFile&, std::span<const uint8_t>,
                                                    const Metrics&);
    std::vector<char> text_;  // the file's bytes, one NUL more: every string points in here
    std::vector<std::vector<int16_t>> images_;
};

std::unique_ptr<Resource> build_resource(const ParsedFile& file, std::span<const uint8_t> bytes,
                                         const Metrics& metrics);

void fix_object(OBJECT& object, const Metrics& metrics);

}  // namespace host::aes::rsc
