/*
 * Turns the raw bytes of a resource file into a linked set of native records in two passes.
 * parse_resource copies header, tables and records into a ParsedFile and proves each offset, size
 * and link it relies on; the first broken rule throws a Failure, which it turns into an error
 * text. build_resource then trusts that result, so it must get the same bytes, and swaps offsets
 * for pointers into storage owned by the Resource. spec_kind is shared by both passes, so they
 * agree on what an object's spec means. fix_object converts coordinates last, and is also open to
 * outside callers.
 */
#include "host/aes/resource_file.h"

#include <cstring>
#include <map>
#include <utility>

namespace host::aes::rsc {
namespace {

// ---------------------------------------------------------------------------
// Reading little-endian words from a span whose bounds were checked before.

uint16_t word_at(std::span<const uint8_t> b, std::size_t off) {
    // Bytes 0x34 0x12 give 0x1234. Both off and off + 1 must lie in the span, as nothing is tested
    // here.
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

int16_t sword_at(std::span<const uint8_t> b, std::size_t off) {
    // The cast brings back the sign: a stored 0xFFFF becomes -1, the form in which links are
    // compared with NIL.
    return static_cast<int16_t>(word_at(b, off));
}

uint32_t long_at(std::span<const uint8_t> b, std::size_t off) {
    // The low word comes first. Widening before the shift matters: a high word of 0x8000 or more
    // would not fit a signed int once shifted by 16.
    return static_cast<uint32_t>(word_at(b, off)) |
           (static_cast<uint32_t>(word_at(b, off + 2)) << 16);
}

// Thrown by fail and caught in parse_resource, so it does not escape this code as an exception;
// other exceptions, such as running out of memory, pass through.
struct Failure {
    std::string what;
};

[[noreturn]] void fail(std::string what) { throw Failure{std::move(what)}; }

// What a check is about, put into words only when the check fails.
struct Subject {
    // The two texts are borrowed pointers, given as literals by the callers; {"TEDINFO ", 3, "
    // text"} reads "TEDINFO 3 text".
    const char* before;
    int index;
    const char* after;
    std::string text() const { return before + std::to_string(index) + after; }
};

// Checks run against the first rsh_rssize bytes: that is all the file claims to be.
class Checker {
public:
    // Keeps a view, not a copy: the bytes must outlive the checker.
    explicit Checker(std::span<const uint8_t> bytes) : b_(bytes) {}

    // An empty table may carry any offset, since nothing will be read through it. The product is
    // computed as size_t, so a large count cannot wrap in 16 bits and slip past the limit.
    void table(const char* name, uint16_t offset, uint16_t count, std::size_t entry) const {
        if (count == 0) return;
        if (offset < kHeaderSize || offset + count * entry > b_.size())
            fail(std::string(name) + " table lies outside the file");
    }

    // Nil passes, because many texts are optional; a caller that needs a text must test for nil
    // first. Finding the NUL here is what lets strlen and file_string run later without a limit.
    void string(const Subject& what, uint32_t offset) const {
        if (offset == kNil) return;
        if (offset >= b_.size()) fail(what.text() + " starts outside the file");
        if (!std::memchr(b_.data() + offset, 0, b_.size() - offset))
            fail(what.text() + " has no end inside the file");
    }

    // Nil or a wild offset is accepted when size is 0, as an empty bitmap is never read. The test
    // on offset comes before the subtraction, which would otherwise wrap; comparing with the room
    // left avoids adding two large numbers.
    void extent(const Subject& what, uint32_t offset, std::size_t size) const {
        if (size == 0) return;
        if (offset == kNil || offset > b_.size() || size > b_.size() - offset)
            fail(what.text() + " extends past the end of the file");
    }

    // Index of the table entry that an offset names, or a failure.
    int entry(const Subject& what, uint32_t offset, uint16_t table, uint16_t count,
              std::size_t size) const {
        // The first test keeps the unsigned subtraction from wrapping. With a table at 100 and
        // 14-byte records, offset 128 is record 2 and needs a count of at least 3; offset 130
        // falls inside a record and is refused. A count of 0 refuses everything.
        if (offset < table || (offset - table) % size != 0 || (offset - table) / size >= count)
            fail(what.text() + " does not point at one of the file's records");
        return static_cast<int>((offset - table) / size);
    }

private:
    std::span<const uint8_t> b_;
};

// Reads 36 bytes, so the size must be tested beforehand. The values are assigned by position: the
// order of FileHeader's fields has to stay that of the words in the file.
FileHeader read_header(std::span<const uint8_t> b) {
    uint16_t w[18];
    for (int i = 0; i < 18; ++i) w[i] = word_at(b, 2 * i);
    return {w[0], w[1],  w[2],  w[3],  w[4],  w[5],  w[6],  w[7],  w[8],
            w[9], w[10], w[11], w[12], w[13], w[14], w[15], w[16], w[17]};
}

// Reads 24 bytes. The three links are signed so that -1 can mark an absent one; the coordinates
// stay raw words until fix_object splits them.
FileObject read_object(std::span<const uint8_t> b, std::size_t o) {
    return {sword_at(b, o),     sword_at(b, o + 2), sword_at(b, o + 4), word_at(b, o + 6),
            word_at(b, o + 8),  word_at(b, o + 10), long_at(b, o + 12), word_at(b, o + 16),
            word_at(b, o + 18), word_at(b, o + 20), word_at(b, o + 22)};
}

// Reads 28 bytes: three offsets, then eight signed words.
FileTedinfo read_tedinfo(std::span<const uint8_t> b, std::size_t o) {
    return {long_at(b, o),       long_at(b, o + 4),   long_at(b, o + 8),   sword_at(b, o + 12),
            sword_at(b, o + 14), sword_at(b, o + 16), sword_at(b, o + 18), sword_at(b, o + 20),
            sword_at(b, o + 22), sword_at(b, o + 24), sword_at(b, o + 26)};
}

FileIconblk read_iconblk(std::span<const uint8_t> b, std::size_t o) {
    FileIconblk i{
        long_at(b, o), long_at(b, o + 4), long_at(b, o + 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The order of this list is the order of the words in the file, from byte 12 to byte 33 of the
    // record.
    int16_t* words[] = {&i.ib_char, &i.xchar, &i.ychar, &i.xicon, &i.yicon, &i.wicon,
                        &i.hicon,   &i.xtext, &i.ytext, &i.wtext, &i.htext};
    for (int k = 0; k < 11; ++k) *words[k] = sword_at(b, o + 12 + 2 * k);
    return i;
}

FileBitblk read_bitblk(std::span<const uint8_t> b, std::size_t o) {
    return {long_at(b, o),      sword_at(b, o + 4),  sword_at(b, o + 6),
            sword_at(b, o + 8), sword_at(b, o + 10), sword_at(b, o + 12)};
}

std::string object_name(int tree, int index) {
    return "tree " + std::to_string(tree) + " object " + std::to_string(index);
}

// A tree runs from its root to the first object with LASTOB.
FileTree tree_extent(const ParsedFile& f, int tree, uint32_t offset) {
    const FileHeader& h = f.header;
    // Same three tests as Checker::entry, in the same order for the same reason.
    if (offset < h.object || (offset - h.object) % kObjectSize != 0 ||
        (offset - h.object) / kObjectSize >= h.nobs)
        fail("tree " + std::to_string(tree) + " does not point at an object");
    // The offset becomes an index into the whole object table, while links inside a tree count
    // from its root. With the root at 3 and LASTOB on 7, the result is {3, 5}.
    int first = static_cast<int>((offset - h.object) / kObjectSize);
    for (int k = first; k < h.nobs; ++k)
        if (f.objects[k].flags & LASTOB) return {first, k - first + 1};
    fail("tree " + std::to_string(tree) + " has no last object (LASTOB) in the object table");
}

// The links must make one proper tree: every object reached exactly once
// from the root, each child chain ending at its parent's ob_tail and leading
// back to the parent.
void check_links(const ParsedFile& f, int tree) {
    const FileTree& t = f.trees[tree];
    // Links are relative to the root, so o[0] is the root whatever its place in the table.
    const FileObject* o = &f.objects[t.first];
    const int n = t.count;
    auto in_tree = [n](int16_t v) { return v >= -1 && v < n; };
    // Ranges are settled for all objects before any link is followed, so the walk below can index
    // o and seen directly.
    for (int i = 0; i < n; ++i) {
        if (!in_tree(o[i].next) || !in_tree(o[i].head) || !in_tree(o[i].tail))
            fail(object_name(tree, i) + " links outside its tree");
        if ((o[i].head == NIL) != (o[i].tail == NIL))
            fail(object_name(tree, i) + " has a first child but no last one, or the reverse");
    }
    if (o[0].next != NIL) fail(object_name(tree, 0) + ", the root, has a next object");
    // Marking the root as seen makes a link back down to it count as a loop. A list of pending
    // parents replaces recursion, so a deeply nested tree cannot exhaust the stack.
    std::vector<char> seen(n, 0);
    std::vector<int> parents{0};
    seen[0] = 1;
    int reached = 1;
    while (!parents.empty()) {
        int p = parents.back();
        parents.pop_back();
        if (o[p].head == NIL) continue;
        // Each step marks a new object or fails, so the walk ends after at most n steps. For a
        // root with head 1 and tail 2, the accepted chain is 1, then 2, whose next is 0, the
        // parent.
        for (int c = o[p].head;; c = o[c].next) {
            if (c == NIL) fail(object_name(tree, p) + " has a child chain that ends nowhere");
            if (seen[c]) fail(object_name(tree, c) + " is reached twice: the links loop");
            seen[c] = 1;
            ++reached;
            parents.push_back(c);
            if (c == o[p].tail) {
                if (o[c].next != p)
                    fail(object_name(tree, c) + ", the last child, does not lead back to " +
                         std::to_string(p));
                break;
            }
            // Going back to the parent before ob_tail was met means the tail names an object
            // outside this chain.
            if (o[c].next == p)
                fail(object_name(tree, p) + " has a last child that its chain never reaches");
        }
    }
    // Objects left over are in the tree's range but linked from nowhere; the loop names the first
    // of them.
    if (reached != n) {
        for (int i = 0; i < n; ++i)
            if (!seen[i]) fail(object_name(tree, i) + " is not reached from the root");
    }
}

// Also records, in spec_index, which table record the object uses, so that build_resource needs no
// offset arithmetic. The objects must be read and spec_index sized before this runs.
void check_spec(ParsedFile& f, const Checker& c, int index) {
    const FileObject& o = f.objects[index];
    const FileHeader& h = f.header;
    auto what = [index] { return "object " + std::to_string(index); };
    if (o.flags & INDIRECT) fail(what() + " is marked INDIRECT, which a file cannot carry");
    switch (spec_kind(o.type)) {
        case SpecKind::String:
            // Checker::string lets nil through, so a missing text has to be refused here.
            if (o.obspec == kNil) fail(what() + " has no text");
            c.string({"the text of object ", index, ""}, o.obspec);
            break;
        case SpecKind::Tedinfo:
            f.spec_index[index] = c.entry({"the TEDINFO of object ", index, ""}, o.obspec,
                                          h.tedinfo, h.nted, kTedinfoSize);
            break;
        case SpecKind::Iconblk:
            f.spec_index[index] = c.entry({"the ICONBLK of object ", index, ""}, o.obspec,
                                          h.iconblk, h.nib, kIconblkSize);
            break;
        case SpecKind::Bitblk:
            f.spec_index[index] = c.entry({"the BITBLK of object ", index, ""}, o.obspec, h.bitblk,
                                          h.nbb, kBitblkSize);
            break;
        // These kinds refer to no record in the file, and their spec_index stays -1.
        case SpecKind::Inline:
        case SpecKind::UserDefined:
        case SpecKind::Unknown: break;
    }
}

}  // namespace

SpecKind spec_kind(uint16_t ob_type) {
    // The high byte takes no part in the choice: 0x0114 is classed like 0x0014.
    switch (ob_type & 0xFF) {
        case G_BOX:
        case G_IBOX:
        case G_BOXCHAR: return SpecKind::Inline;
        case G_STRING:
        case G_BUTTON:
        case G_TITLE: return SpecKind::String;
        case G_TEXT:
        case G_BOXTEXT:
        case G_FTEXT:
        case G_FBOXTEXT: return SpecKind::Tedinfo;
        case G_ICON: return SpecKind::Iconblk;
        case G_IMAGE: return SpecKind::Bitblk;
        case G_USERDEF: return SpecKind::UserDefined;
        default: return SpecKind::Unknown;
    }
}

// Bytes per row times rows. Negative values must be refused first, since the casts would turn them
// into huge sizes.
std::size_t image_bytes(const FileBitblk& b) {
    return static_cast<std::size_t>(b.wb) * static_cast<std::size_t>(b.hl);
}

std::size_t icon_bytes(const FileIconblk& i) {
    // Rows are padded to whole 16-bit words: a width of 20 gives 2 words, 4 bytes a row, so 32
    // rows take 128 bytes. As above, sizes must not be negative.
    return static_cast<std::size_t>((i.wicon + 15) / 16) * 2 * static_cast<std::size_t>(i.hicon);
}

// The view borrows the caller's bytes and runs to the first NUL, so the offset must be nil or have
// passed Checker::string.
std::string_view file_string(std::span<const uint8_t> bytes, uint32_t offset) {
    if (offset == kNil) return {};
    return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset));
}

std::optional<ParsedFile> parse_resource(std::span<const uint8_t> bytes, std::string& error) {
    try {
        if (bytes.size() < kHeaderSize) fail("the file is shorter than its header");
        ParsedFile f;
        f.header = read_header(bytes);
        const FileHeader& h = f.header;
        if (h.vrsn & 0x0004) fail("the file is in the extended format, which is not supported");
        if (h.rssize < kHeaderSize) fail("the header gives a size smaller than the header");
        if (h.rssize > bytes.size())
            fail("the file is shorter than its header says (" + std::to_string(bytes.size()) +
                 " of " + std::to_string(h.rssize) + " bytes)");
        // Bytes after the claimed size are ignored: in a 1000-byte file that claims 900, a table
        // ending at 901 is refused.
        std::span<const uint8_t> b = bytes.first(h.rssize);
        Checker c(b);
        // All tables are placed before any record is read; the read functions below rely on it.
        c.table("object", h.object, h.nobs, kObjectSize);
        c.table("TEDINFO", h.tedinfo, h.nted, kTedinfoSize);
        c.table("ICONBLK", h.iconblk, h.nib, kIconblkSize);
        c.table("BITBLK", h.bitblk, h.nbb, kBitblkSize);
        c.table("free string", h.frstr, h.nstring, 4);
        c.table("free image", h.frimg, h.nimages, 4);
        c.table("tree", h.trindex, h.ntree, 4);
        // A file of free strings and images only is sound; whether it is
        // the file an application wants is the application's to say.
        if (h.ntree > 0 && h.nobs == 0) fail("the file has trees but no objects");

        for (int i = 0; i < h.nted; ++i) {
            FileTedinfo t = read_tedinfo(b, h.tedinfo + i * kTedinfoSize);
            c.string({"TEDINFO ", i, " text"}, t.ptext);
            c.string({"TEDINFO ", i, " template"}, t.ptmplt);
            c.string({"TEDINFO ", i, " validation"}, t.pvalid);
            f.tedinfos.push_back(t);
        }
        for (int i = 0; i < h.nib; ++i) {
            FileIconblk ib = read_iconblk(b, h.iconblk + i * kIconblkSize);
            // Must come before icon_bytes, which cannot cope with a negative size.
            if (ib.wicon < 0 || ib.hicon < 0)
                fail("ICONBLK " + std::to_string(i) + " has a negative size");
            c.extent({"ICONBLK ", i, " mask"}, ib.pmask, icon_bytes(ib));
            c.extent({"ICONBLK ", i, " image"}, ib.pdata, icon_bytes(ib));
            c.string({"ICONBLK ", i, " text"}, ib.ptext);
            f.iconblks.push_back(ib);
        }
        for (int i = 0; i < h.nbb; ++i) {
            FileBitblk bb = read_bitblk(b, h.bitblk + i * kBitblkSize);
            if (bb.wb < 0 || bb.hl < 0)
                fail("BITBLK " + std::to_string(i) + " has a negative size");
            c.extent({"BITBLK ", i, " image"}, bb.pdata, image_bytes(bb));
            f.bitblks.push_back(bb);
        }
        // A nil entry is allowed and later becomes an empty string.
        for (int i = 0; i < h.nstring; ++i) {
            uint32_t off = long_at(b, h.frstr + 4 * i);
            c.string({"free string ", i, ""}, off);
            f.free_strings.push_back(off);
        }
        for (int i = 0; i < h.nimages; ++i) {
            uint32_t off = long_at(b, h.frimg + 4 * i);
            // Stored as a BITBLK index, not an offset, so that the native pointer can be taken
            // straight from the finished table.
            f.free_images.push_back(
                c.entry({"free image ", i, ""}, off, h.bitblk, h.nbb, kBitblkSize));
        }
        // One slot per object, with -1 for those that use no record.
        f.spec_index.assign(h.nobs, -1);
        for (int i = 0; i < h.nobs; ++i) {
            f.objects.push_back(read_object(b, h.object + i * kObjectSize));
        }
        for (int i = 0; i < h.nobs; ++i) check_spec(f, c, i);
        for (int t = 0; t < h.ntree; ++t) {
            // The extent is stored first because check_links reads it back from f.trees.
            f.trees.push_back(tree_extent(f, t, long_at(b, h.trindex + 4 * t)));
            check_links(f, t);
        }
        return f;
    } catch (const Failure& failure) {
        // The error is written only on failure; after a success the caller's string is untouched.
        error = failure.what;
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// The native form

void fix_object(OBJECT& o, const Metrics& m) {
    // Low byte: cells; high byte: a pixel adjustment, negative above 128.
    auto pixels = [](int16_t word, int cell, int full_cells, int full) {
        // The masks also work on a negative word. With an 8-pixel cell, 0x0105 is 5 cells plus 1,
        // or 41 pixels, and 0xFF05 is 5 cells minus 1, or 39. An adjustment of exactly 128 stays
        // positive.
        int cells = word & 0xFF;
        int adj = (word >> 8) & 0xFF;
        if (adj > 128) adj -= 256;
        // A size of exactly full_cells means the whole screen, however many cells really fit; the
        // adjustment still applies. Passing 0 turns this off.
        int base = (full_cells > 0 && cells == full_cells) ? full : cells * cell;
        return static_cast<int16_t>(base + adj);
    };
    // Positions have no full-screen value, but a width of 80 or a height of 25 does. The results
    // overwrite the input, so a second call would take pixels for cells: 40 pixels would become 40
    // cells.
    o.ob_x = pixels(o.ob_x, m.char_w, 0, 0);
    o.ob_y = pixels(o.ob_y, m.char_h, 0, 0);
    o.ob_width = pixels(o.ob_width, m.char_w, 80, m.screen_w);
    o.ob_height = pixels(o.ob_height, m.char_h, 25, m.screen_h);
}

// Nothing is checked again: f must come from parse_resource on these same bytes, or the offsets
// and indexes may lead anywhere.
std::unique_ptr<Resource> build_resource(const ParsedFile& f, std::span<const uint8_t> bytes,
                                         const Metrics& metrics) {
    auto r = std::make_unique<Resource>();
    const FileHeader& h = f.header;
    // Every string is a pointer into this copy; the extra NUL stands in for nil texts.
    r->text_.assign(bytes.begin(), bytes.begin() + h.rssize);
    r->text_.push_back('\0');
    // Taken after the push_back, which may move the buffer; text_ must not grow from here on.
    char* empty = &r->text_.back();
    auto text = [&](uint32_t off) { return off == kNil ? empty : r->text_.data() + off; };

    // Image words stay in file order; each bitmap gets an aligned copy of its own.
    std::map<std::pair<uint32_t, std::size_t>, int16_t*> copies;
    auto image = [&](uint32_t off, std::size_t size) -> int16_t* {
        if (size == 0) return nullptr;
        // Bitmaps with the same offset and size share one copy, so a change through one record
        // shows in the others. The same offset with another size gets its own copy.
        auto [it, fresh] = copies.try_emplace({off, size}, nullptr);
        if (fresh) {
            // An odd size is rounded up: 5 bytes take 3 words, the last byte left zero.
            std::vector<int16_t>& words = r->images_.emplace_back((size + 1) / 2, 0);
            std::memcpy(words.data(), bytes.data() + off, size);
            it->second = words.data();
        }
        return it->second;
    };

    r->tedinfos.reserve(f.tedinfos.size());
    for (const FileTedinfo& t : f.tedinfos) {
        TEDINFO n{text(t.ptext), text(t.ptmplt), text(t.pvalid), t.font, t.junk1, t.just,
                  t.color,       t.junk2,        t.thickness,    0,      0};
        // The lengths count the final NUL, so "abc" gives 4 and a nil text 1. The cap is needed
        // because a text can be longer than a signed 16-bit field can hold.
        n.te_txtlen =
            static_cast<int16_t>(std::min<std::size_t>(std::strlen(n.te_ptext) + 1, 32767));
        n.te_tmplen =
            static_cast<int16_t>(std::min<std::size_t>(std::strlen(n.te_ptmplt) + 1, 32767));
        r->tedinfos.push_back(n);
    }
    r->iconblks.reserve(f.iconblks.size());
    for (const FileIconblk& i : f.iconblks) {
        r->iconblks.push_back({image(i.pmask, icon_bytes(i)), image(i.pdata, icon_bytes(i)),
                               text(i.ptext), i.ib_char, i.xchar, i.ychar, i.xicon, i.yicon,
                               i.wicon, i.hicon, i.xtext, i.ytext, i.wtext, i.htext});
    }
    r->bitblks.reserve(f.bitblks.size());
    for (const FileBitblk& b : f.bitblks) {
        r->bitblks.push_back({image(b.pdata, image_bytes(b)), b.wb, b.hl, b.x, b.y, b.color});
    }
    for (uint32_t off : f.free_strings) r->free_strings.push_back(text(off));
    // Needs the complete bitblks table: adding to it later could move the records and leave these
    // pointers dangling. The same holds for the object specs below.
    for (int k : f.free_images) r->free_images.push_back(&r->bitblks[k]);

    r->objects.reserve(f.objects.size());
    for (std::size_t i = 0; i < f.objects.size(); ++i) {
        const FileObject& o = f.objects[i];
        OBJECT n{o.next,
                 o.head,
                 o.tail,
                 o.type,
                 o.flags,
                 o.state,
                 0,
                 static_cast<int16_t>(o.x),
                 static_cast<int16_t>(o.y),
                 static_cast<int16_t>(o.w),
                 static_cast<int16_t>(o.h)};
        // May be -1; it is used only in the three cases for which check_spec stored an index.
        int k = f.spec_index[i];
        switch (spec_kind(o.type)) {
            case SpecKind::Inline:
            // Kept as a plain value, not turned into an address.
            case SpecKind::Unknown: n.ob_spec = static_cast<intptr_t>(o.obspec); break;
            case SpecKind::String: n.ob_spec = reinterpret_cast<intptr_t>(text(o.obspec)); break;
            case SpecKind::Tedinfo: n.ob_spec = reinterpret_cast<intptr_t>(&r->tedinfos[k]); break;
            case SpecKind::Iconblk: n.ob_spec = reinterpret_cast<intptr_t>(&r->iconblks[k]); break;
            case SpecKind::Bitblk: n.ob_spec = reinterpret_cast<intptr_t>(&r->bitblks[k]); break;
            // A file cannot hold a code address: the application supplies its own block.
            case SpecKind::UserDefined: n.ob_spec = 0; break;
        }
        fix_object(n, metrics);
        r->objects.push_back(n);
    }
    // Tree roots are taken only once objects has its final size, for the same reason as the free
    // images.
    for (const FileTree& t : f.trees) {
        r->trees.push_back(&r->objects[t.first]);
        r->tree_sizes.push_back(t.count);
    }
    // Handing over the unique_ptr does not move the Resource, so the pointers between its parts
    // stay valid until it is freed.
    return r;
}

}  // namespace host::aes::rsc
