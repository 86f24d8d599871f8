// Writing a Model as a binary resource file.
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

// Turns a Model into resource file bytes by appending to one growing buffer, so the buffer's size
// is also the file offset of the next part. Texts and bitmaps go out first and their places are
// noted in Placed; the tables follow, with their starts kept in Tables, so pointers can be written
// as finished offsets. The header's room is reserved as zeros at the start and filled last, when
// the offsets and counts are known. The steps share these structures and must run in the order
// write_binary calls them.
class Writer {
public:
    std::vector<uint8_t> out = std::vector<uint8_t>(host::aes::rsc::kHeaderSize, 0);

    uint32_t here() const { return static_cast<uint32_t>(out.size()); }
    void align() {
        if (out.size() % 2) out.push_back(0);
    }
    void w16(uint32_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void w32(uint32_t v) {
        w16(v & 0xFFFF);
        w16(v >> 16);
    }
    // Returns the offset of the string's first byte. Strings are packed without padding, so the
    // next part may start at an odd offset and must align itself.
    uint32_t text(const std::string& s) {
        uint32_t at = here();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return at;
    }
    // Aligns before taking the offset, so the returned value is even even when a string or an
    // odd-length bitmap came before.
    uint32_t bytes(const std::vector<uint8_t>& b) {
        align();
        uint32_t at = here();
        out.insert(out.end(), b.begin(), b.end());
        return at;
    }
    // Overwrites a 16-bit word in the reserved header instead of appending; word counts words, so
    // word 3 lands in bytes 6 and 7.
    void header(int word, uint32_t v) {
        out[2 * word] = static_cast<uint8_t>(v & 0xFF);
        out[2 * word + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
};

// Points into the Model rather than copying from it, as do the two structs below, so the Model
// must outlive the writing.
struct TedOffsets {
    const Ted* ted;
    uint32_t text, tmplt, valid;
};
struct IconOffsets {
    const Icon* icon;
    uint32_t text, mask = 0, data = 0;
};
struct ImageOffsets {
    const Image* image;
    uint32_t data = 0;
};

// Where the parts of the model went, before the tables point at them.
struct Placed {
    // What a value means depends on the object's type: a file offset for strings, an index into
    // teds, icons or images for those kinds, and otherwise the object's inline value unchanged.
    std::vector<std::vector<uint32_t>> obspec;  // per tree and object: offset or table index
    std::vector<TedOffsets> teds;
    std::vector<IconOffsets> icons;
    std::vector<ImageOffsets> images;  // the objects' images, then the free ones
    // Also the index of the first free image within images.
    std::size_t object_images = 0;
    std::vector<uint32_t> strings;  // the free strings
    uint32_t imdata = 0;
};

// The tables' offsets, in the order of the file.
struct Tables {
    uint32_t frstr = 0, frimg = 0, bitblk = 0, iconblk = 0, tedinfo = 0, object = 0, trindex = 0;
    std::size_t objects = 0;
};

// Strings first: the objects' texts, then the free strings.
void write_texts(Writer& w, const Model& m, Placed& p) {
    p.obspec.resize(m.trees.size());
    for (std::size_t t = 0; t < m.trees.size(); ++t) {
        for (const Object& o : m.trees[t].objects) {
            uint32_t s = o.obspec;
            switch (spec_kind(o.type)) {
                case SpecKind::String: s = w.text(o.text); break;
                case SpecKind::Tedinfo:
                    s = static_cast<uint32_t>(p.teds.size());
                    // Braced initialisers are evaluated left to right, so the three strings land
                    // in the file in the order text, template, valid.
                    p.teds.push_back(
                        {&o.ted, w.text(o.ted.text), w.text(o.ted.tmplt), w.text(o.ted.valid)});
                    break;
                case SpecKind::Iconblk:
                    s = static_cast<uint32_t>(p.icons.size());
                    p.icons.push_back({&o.icon, w.text(o.icon.text)});
                    break;
                case SpecKind::Bitblk:
                    s = static_cast<uint32_t>(p.images.size());
                    p.images.push_back({&o.image});
                    break;
                default: break;
            }
            p.obspec[t].push_back(s);
        }
    }
    for (const std::string& s : m.strings) p.strings.push_back(w.text(s));
    // Must be taken before the free images are appended, since it marks where they begin.
    p.object_images = p.images.size();
    for (const Image& im : m.images) p.images.push_back({&im});
}

// Then the bitmaps: icons' masks and data, then images.
void write_bitmaps(Writer& w, Placed& p) {
    w.align();
    p.imdata = w.here();
    for (IconOffsets& ic : p.icons) {
        ic.mask = w.bytes(ic.icon->mask);
        ic.data = w.bytes(ic.icon->data);
    }
    for (ImageOffsets& im : p.images) im.data = w.bytes(im.image->bytes);
}

// The free strings' and free images' pointers, and the bit blocks.
void write_free_and_bitblks(Writer& w, const Model& m, const Placed& p, Tables& t) {
    using host::aes::rsc::kBitblkSize;
    // Bitmaps may end on an odd byte. Everything from here on is made of 16- and 32-bit values, so
    // this one alignment keeps all later tables even.
    w.align();
    t.frstr = w.here();
    for (uint32_t s : p.strings) w.w32(s);
    t.frimg = m.images.empty() ? 0 : w.here();
    // The blocks start right after the free image pointers, at 4 bytes each: with frimg at 100 and
    // two free images, bitblk is 108. The pointers can thus be written before the blocks exist.
    t.bitblk = t.frimg ? t.frimg + 4 * static_cast<uint32_t>(m.images.size()) : w.here();
    for (std::size_t i = 0; i < m.images.size(); ++i)
        w.w32(t.bitblk + static_cast<uint32_t>((p.object_images + i) * kBitblkSize));
    // Each block takes 14 bytes, a 32-bit pointer and five words. This must agree with
    // kBitblkSize, or the computed pointers miss their blocks.
    for (const ImageOffsets& im : p.images) {
        const Image& i = *im.image;
        w.w32(im.data);
        for (int16_t v : {i.wb, i.hl, i.x, i.y, i.color}) w.w16(static_cast<uint16_t>(v));
    }
}

void write_iconblks_and_tedinfos(Writer& w, const Placed& p, Tables& t) {
    t.iconblk = w.here();
    for (const IconOffsets& io : p.icons) {
        const Icon& i = *io.icon;
        w.w32(io.mask);
        w.w32(io.data);
        w.w32(io.text);
        for (int16_t v : {i.ib_char, i.xchar, i.ychar, i.xicon, i.yicon, i.wicon, i.hicon, i.xtext,
                          i.ytext, i.wtext, i.htext})
            w.w16(static_cast<uint16_t>(v));
    }
    t.tedinfo = w.here();
    for (const TedOffsets& to : p.teds) {
        const Ted& d = *to.ted;
        w.w32(to.text);
        w.w32(to.tmplt);
        w.w32(to.valid);
        // The length counts the closing zero, so "OK" gives 3, and is capped at the largest signed
        // 16-bit value.
        int16_t txtlen = static_cast<int16_t>(std::min<std::size_t>(d.text.size() + 1, 32767));
        int16_t tmplen = static_cast<int16_t>(std::min<std::size_t>(d.tmplt.size() + 1, 32767));
        for (int16_t v : {d.font, d.junk1, d.just, d.color, d.junk2, d.thickness, txtlen, tmplen})
            w.w16(static_cast<uint16_t>(v));
    }
}

// The objects, tree after tree, and the tree index pointing at each root.
void write_objects(Writer& w, const Model& m, const Placed& p, Tables& t) {
    using namespace host::aes::rsc;
    t.object = w.here();
    std::vector<uint32_t> roots;
    for (std::size_t k = 0; k < m.trees.size(); ++k) {
        const Tree& tree = m.trees[k];
        roots.push_back(w.here());
        for (std::size_t i = 0; i < tree.objects.size(); ++i) {
            const Object& o = tree.objects[i];
            uint16_t flags = o.flags;
            // Only the last object in a tree gets the mark added here; the Model itself is not
            // changed.
            if (i + 1 == tree.objects.size()) flags |= LASTOB;
            uint32_t s = p.obspec[k][i];
            switch (spec_kind(o.type)) {
                // Table indexes become file offsets now that the table starts are known: index 2
                // gives tedinfo + 2 * kTedinfoSize. String offsets and inline values pass through
                // as they are.
                case SpecKind::Tedinfo: s = t.tedinfo + s * kTedinfoSize; break;
                case SpecKind::Iconblk: s = t.iconblk + s * kIconblkSize; break;
                case SpecKind::Bitblk: s = t.bitblk + s * kBitblkSize; break;
                default: break;
            }
            // A link of -1 is written as 0xFFFF.
            for (int16_t v : {o.next, o.head, o.tail}) w.w16(static_cast<uint16_t>(v));
            for (uint16_t v : {o.type, flags, o.state}) w.w16(v);
            w.w32(s);
            for (uint16_t v : {o.x, o.y, o.w, o.h}) w.w16(v);
            ++t.objects;
        }
    }
    t.trindex = w.here();
    for (uint32_t r : roots) w.w32(r);
}

void write_header(Writer& w, const Model& m, const Placed& p, const Tables& t) {
    // Offsets come first, then the counts from objects to free images, then the total file size.
    // The strings' offset is simply the header size, because texts are written straight after it.
    const uint32_t words[18] = {0,
                                t.object,
                                t.tedinfo,
                                t.iconblk,
                                t.bitblk,
                                t.frstr,
                                static_cast<uint32_t>(host::aes::rsc::kHeaderSize),
                                p.imdata,
                                t.frimg,
                                t.trindex,
                                static_cast<uint32_t>(t.objects),
                                static_cast<uint32_t>(m.trees.size()),
                                static_cast<uint32_t>(p.teds.size()),
                                static_cast<uint32_t>(p.icons.size()),
                                static_cast<uint32_t>(p.images.size()),
                                static_cast<uint32_t>(m.strings.size()),
                                static_cast<uint32_t>(m.images.size()),
                                w.here()};
    for (int i = 0; i < 18; ++i) w.header(i, words[i]);
}

}  // namespace

// Strings first, then bitmaps, then the tables, objects and tree index.
std::vector<uint8_t> write_binary(const Model& m, std::string& error) {
    Writer w;
    Placed p;
    Tables t;
    write_texts(w, m, p);
    write_bitmaps(w, p);
    write_free_and_bitblks(w, m, p, t);
    write_iconblks_and_tedinfos(w, p, t);
    write_objects(w, m, p, t);
    // Must come before write_header, which keeps only the low 16 bits of each value. Since every
    // offset lies within the file, checking the total size covers them all.
    if (w.here() > 0xFFFF) {
        error = "the file would be " + std::to_string(w.here()) +
                " bytes; a resource file holds at most 65535";
        return {};
    }
    write_header(w, m, p, t);

    // The loader's own checks have the last word: a file it would refuse is never written.
    std::string why;
    if (!host::aes::rsc::parse_resource(w.out, why)) {
        error = "the resource would not load: " + why;
        return {};
    }
    // The move is needed because w.out is a member, which a plain return would copy.
    return std::move(w.out);
}

}  // namespace rsctool
