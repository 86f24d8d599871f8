/*
 * Turns pixels back into text by passing cells to the host's reader and converting between the
 * cell top the host works with and the baseline callers use.
 */
#include "tests/support/screen_text.h"

#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace vexa_test {
namespace {

// v_gtext's default alignment puts the baseline this many rows below the
// cell's top.
int baseline_drop() { return host::system_font().ascent - 1; }

}  // namespace

int read_cell(int x, int top, Video video) {
    return host::read_cell(host::screen(), x, top, video == Video::Inverse);
}

std::string read_text(int x, int baseline_y, int max_chars, Video video) {
    std::string out;
    // With an ascent of 14 the drop is 13, so a baseline of 100 gives a top row of 87.
    const int top = baseline_y - baseline_drop();
    for (int i = 0; i < max_chars; ++i) {
        int code = read_cell(x + 8 * i, top, video);
        if (code < 0) break;
        out += static_cast<char>(code);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool find_text(std::string_view text, int& x, int& baseline_y, Video video) {
    int top = 0;
    // On failure baseline_y keeps the caller's value.
    if (!host::find_text(host::screen(), text, x, top, video == Video::Inverse)) return false;
    baseline_y = top + baseline_drop();
    return true;
}

}  // namespace vexa_test
