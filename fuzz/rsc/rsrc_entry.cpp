/*
 * Takes one input through the resource loader and then on through the program's dialogs, aborting
 * the process when something that should hold for an accepted file does not. An input the parser
 * refuses ends the run quietly with 0. An accepted one is first tested in memory, by walking the
 * built trees, reading what they point at and converting the file to source text and back. Only
 * then is it loaded into a headless host, which is started once and stays up for later inputs, so
 * each load has to be released again.
 */
#include "fuzz/rsc/rsrc_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/about.h"
#include "dialogs/driver.h"
#include "dialogs/shape.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "host/aes/resource.h"
#include "host/aes/resource_file.h"
#include "host/display/display.h"
#include "host/display/display_test_hooks.h"
#include "host/host.h"
#include "rsc/rsc_source.h"

namespace {

using namespace host::aes::rsc;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "rsrc fuzz: %s\n", what.c_str());
    std::abort();
}

// Reads every byte an object's ob_spec leads to, so the sanitizer sees any
// pointer that leaves the memory the loader owns.
std::size_t touch(const OBJECT& o) {
    // The sum has no meaning of its own; callers put it in a volatile sink so that the reads are
    // not optimized away.
    std::size_t sum = 0;
    auto bits = [&sum](const int16_t* p, std::size_t bytes) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < bytes; ++i) sum += b[i];
    };
    switch (spec_kind(o.ob_type)) {
        case SpecKind::String: sum += std::strlen(reinterpret_cast<const char*>(o.ob_spec)); break;
        case SpecKind::Tedinfo: {
            const auto* t = reinterpret_cast<const TEDINFO*>(o.ob_spec);
            sum += std::strlen(t->te_ptext) + std::strlen(t->te_ptmplt) + std::strlen(t->te_pvalid);
            // The length counts the closing NUL, so "abc" must give 4. Texts of 32766 characters
            // or more are exempt, because the count soon outgrows int16_t: 32767 + 1 does not fit.
            if (t->te_txtlen != static_cast<int16_t>(std::strlen(t->te_ptext) + 1) &&
                std::strlen(t->te_ptext) < 32766)
                broken("te_txtlen not recomputed");
            break;
        }
        case SpecKind::Bitblk: {
            const auto* b = reinterpret_cast<const BITBLK*>(o.ob_spec);
            bits(b->bi_pdata, static_cast<std::size_t>(b->bi_wb) * b->bi_hl);
            break;
        }
        case SpecKind::Iconblk: {
            const auto* i = reinterpret_cast<const ICONBLK*>(o.ob_spec);
            // The width is in pixels and rounds up to whole 16-bit words: 17 pixels take 2 words,
            // or 4 bytes a row, so 10 rows make 40 bytes. Mask and image have the same size.
            std::size_t n = static_cast<std::size_t>((i->ib_wicon + 15) / 16) * 2 * i->ib_hicon;
            bits(i->ib_pmask, n);
            bits(i->ib_pdata, n);
            sum += std::strlen(i->ib_ptext);
            break;
        }
        default: break;
    }
    return sum;
}

// Depth-first walk with its own stack. A chain of children ends when ob_next leads back to the
// parent: with root 0, head 1, 1 to 2 and 2 to 0, the walk stops at 0. An index is checked before
// it is used, and one met twice aborts, so a cycle cannot loop forever. count must be at least 1,
// since object 0 is marked up front.
void walk_tree(const OBJECT* tree, int count) {
    std::vector<char> seen(count, 0);
    std::vector<int> todo{0};
    seen[0] = 1;
    int reached = 0;
    volatile std::size_t sink = 0;
    while (!todo.empty()) {
        int p = todo.back();
        todo.pop_back();
        ++reached;
        sink = sink + touch(tree[p]);
        for (int c = tree[p].ob_head; c != -1 && c != p; c = tree[c].ob_next) {
            if (c < 0 || c >= count || seen[c]) broken("a checked tree does not walk");
            seen[c] = 1;
            todo.push_back(c);
        }
    }
    if (reached != count) broken("a checked tree leaves objects unreached");
}

// Models are compared, not bytes, because a sound rebuild may lay the file out differently, for
// instance by storing a shared string several times.
void round_trip(const std::vector<uint8_t>& bytes) {
    std::string error;
    std::optional<rsctool::Model> first = rsctool::read_binary(bytes, error);
    if (!first) broken("the decompiler refuses a file the loader takes: " + error);
    std::string text = rsctool::print_source(*first);
    std::vector<std::string> errors;
    std::optional<rsctool::Model> parsed = rsctool::parse_source(text, errors);
    if (!parsed) broken("the builder refuses the decompiler's source: " + errors[0]);
    if (!(*parsed == *first)) broken("source does not read back as printed");
    std::vector<uint8_t> rebuilt = rsctool::write_binary(*parsed, error);
    // Shared strings and images are written once per user, so a full file may not fit again.
    if (rebuilt.empty()) {
        // The size limit is recognized by its message text, so rewording that message would turn
        // an acceptable refusal into an abort.
        if (error.find("at most 65535") == std::string::npos) broken("rebuild failed: " + error);
        return;
    }
    std::optional<rsctool::Model> second = rsctool::read_binary(rebuilt, error);
    if (!second || !(*second == *first)) broken("the rebuilt file differs from the original");
}

// ---------------------------------------------------------------------------
// Past loading: what the program does with a file the host takes

// A headless host with no serial line, and the program's workstation.
bool start_host() {
    host::Config config;
    config.headless = true;
    config.com[0] = {host::PortSpec::Kind::None, {}};
    config.com[1] = {host::PortSpec::Kind::None, {}};
    host::host_init(config);
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t work_out[57];
    int16_t cell_w, cell_h, box_w, box_h;
    // graf_handle supplies the physical workstation's handle, which v_opnvwk needs as input and
    // replaces with the virtual one.
    vdi_handle = graf_handle(&cell_w, &cell_h, &box_w, &box_h);
    v_opnvwk(work_in, &vdi_handle, work_out);
    return true;
}

void push_mouse(int16_t x, int16_t y, uint16_t buttons) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Mouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    host::events().push(e);
}

// One dialog through the driver: a click on every object, in order, then a
// quit; the dialog is run again while clicks are left after it ended.
void run_every_object(int16_t number) {
    OBJECT* tree = nullptr;
    if (!rsrc_gaddr(R_TREE, number, &tree)) broken("a tree the checks passed is missing");
    host::display_test::reset();
    form_center(tree, nullptr, nullptr, nullptr, nullptr);
    // All clicks are queued before the dialog starts. The loop has no bound but LASTOB, so the
    // tree must carry that flag on its last object.
    for (int16_t i = 0;; ++i) {
        int16_t x = 0, y = 0;
        objc_offset(tree, i, &x, &y);
        // The click goes to the object's centre, kept on a 640 by 480 screen: x 630 with width 40
        // gives 650, clamped to 639.
        x = static_cast<int16_t>(std::clamp(x + tree[i].ob_width / 2, 0, 639));
        y = static_cast<int16_t>(std::clamp(y + tree[i].ob_height / 2, 0, 479));
        push_mouse(x, y, 0);
        push_mouse(x, y, 1);
        push_mouse(x, y, 0);
        if (tree[i].ob_flags & LASTOB) break;
    }
    host::InputEvent quit;
    quit.kind = host::InputEvent::Kind::Quit;
    // Queued last, so the clicks come first and a dialog that none of them ends still gets an
    // event to end it.
    host::events().push(quit);
    // The dialog answers the quit once; asked again, the process would end.
    for (int runs = 0; runs < 1000 && !host::quit_requested(); ++runs) {
        int16_t exit_object = run_dialog(tree, 0, Rect{0, 0, 1, 1});
        deselect_object(tree, exit_object);
    }
    host::display_test::reset();
}

int dialogs_run = 0;

void through_the_program(std::span<const uint8_t> bytes) {
    // The static initializer starts the host on the first call only; later inputs reuse it.
    static const bool up = start_host();
    (void)up;
    if (!host::aes::resource_load_bytes(bytes)) broken("the host refuses a file the checks pass");
    // An alert here means the file is sound but not shaped as the program needs, which is no
    // failure; the dialogs are skipped and the file is still freed below.
    if (resource_shape_alert() == nullptr) {
        prepare_about_image();
        for (int16_t t = TREE_ABOUT; t <= TREE_PORT; ++t) run_every_object(t);
        ++dialogs_run;
    }
    rsrc_free();
}

}  // namespace

int rsrc_fuzz_files_through_dialogs() { return dialogs_run; }

int rsrc_fuzz_one(const uint8_t* data, std::size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    std::optional<ParsedFile> parsed = parse_resource(bytes, error);
    if (!parsed) return 0;
    std::unique_ptr<Resource> r = build_resource(*parsed, bytes, Metrics{});
    for (std::size_t t = 0; t < r->trees.size(); ++t) walk_tree(r->trees[t], r->tree_sizes[t]);
    volatile std::size_t sink = 0;
    for (const OBJECT& o : r->objects) sink = sink + touch(o);
    for (const char* s : r->free_strings) sink = sink + std::strlen(s);
    for (const BITBLK* b : r->free_images) {
        // A free image has no object of its own, so a temporary G_IMAGE object carries its address
        // and touch can read it like any other.
        OBJECT o{};
        o.ob_type = G_IMAGE;
        o.ob_spec = reinterpret_cast<intptr_t>(b);
        sink = sink + touch(o);
    }
    // A file of free strings only has no source form of its own.
    if (!r->trees.empty()) round_trip(std::vector<uint8_t>(data, data + size));
    through_the_program(bytes);
    return 0;
}
