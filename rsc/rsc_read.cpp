// Reading a checked binary file into a Model.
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

// Copies a bitmap out of the file, for objects and free images alike. pdata is an offset from the
// start of the file bytes; when the computed size is zero, bytes stays empty and pdata is not
// used.
Image image_from(const host::aes::rsc::FileBitblk& b, std::span<const uint8_t> bytes) {
    Image im{b.wb, b.hl, b.x, b.y, b.color, {}};
    std::size_t n = host::aes::rsc::image_bytes(b);
    if (n) im.bytes.assign(bytes.begin() + b.pdata, bytes.begin() + b.pdata + n);
    return im;
}

// Whether numbering the tree in nesting order (children in chain order) gives 0, 1, 2, ...
bool numbered_in_order(const Tree& t) {
    // Walks the tree with a stack, starting at object 0, so the tree must hold at least one
    // object. Links are used as indexes unchecked and must already be valid.
    std::vector<int> stack{0};
    int expect = 0;
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        if (p != expect++) return false;
        std::vector<int> kids;
        for (int c = t.objects[p].head; c != NIL && c != p; c = t.objects[c].next)
            kids.push_back(c);
        // Children go on in reverse so that the first is popped first. If 0 has children 1 and 3,
        // and 1 has child 2, the pops run 0, 1, 2, 3 and match; with the chain order 3, 1 the
        // second pop is 3 and the walk fails.
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    // A shorter count means some objects cannot be reached from the root, so the nesting alone
    // could not describe them.
    return expect == static_cast<int>(t.objects.size());
}

}  // namespace

// Parses first and returns nullopt if that fails, with error passed to the parser. It then copies
// each tree object by object, resolving file offsets into owned strings and bitmaps, and finally
// takes the strings and images that belong to no object.
std::optional<Model> read_binary(const std::vector<uint8_t>& bytes, std::string& error) {
    using namespace host::aes::rsc;
    std::optional<ParsedFile> f = parse_resource(bytes, error);
    if (!f) return std::nullopt;
    // Offsets below are taken within this view, which ends at the size given in the header even if
    // the file has more bytes.
    std::span<const uint8_t> b(bytes.data(), f->header.rssize);
    Model m;
    for (const FileTree& ft : f->trees) {
        Tree& tree = m.trees.emplace_back();
        for (int i = 0; i < ft.count; ++i) {
            // k numbers the object across the whole file and also selects its spec_index entry,
            // whereas next, head and tail are kept as indexes within the tree.
            int k = ft.first + i;
            const FileObject& fo = f->objects[k];
            Object o;
            o.type = fo.type;
            // The end marker is dropped because the length of the objects vector already says
            // where the tree ends.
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
                    // Mask and data have the same length, so one size serves both; at zero both
                    // stay empty.
                    if (n) {
                        o.icon.mask.assign(b.begin() + i.pmask, b.begin() + i.pmask + n);
                        o.icon.data.assign(b.begin() + i.pdata, b.begin() + i.pdata + n);
                    }
                    break;
                }
            }
            tree.objects.push_back(std::move(o));
        }
        // Must follow the loop, since the check walks the complete tree. A tree that fails it
        // keeps its links in the printed source.
        tree.explicit_links = !numbered_in_order(tree);
    }
    // File order is kept, and the position in each list becomes the number printed for the string
    // or image.
    for (uint32_t s : f->free_strings) m.strings.emplace_back(file_string(b, s));
    for (int k : f->free_images) m.images.push_back(image_from(f->bitblks[k], b));
    return m;
}

}  // namespace rsctool
