/*
 * Opens windows on the headless host, fills the line ring and reads back the calls the host
 * traced. The workstation has to be open before a window, because opening one uses vdi_handle,
 * text_height and the desk rectangle kept in globals. A window that opens replaces window_handle
 * and the view's work area, so the globals describe the latest one. The query functions parse the
 * whole trace again on every call, so a test clears it just before the step it checks.
 */
#include "tests/view/view_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/app.h"
#include "common/globals.h"
#include "dialogs/settings.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "host/trace.h"
#include "tests/support/host_fixture.h"
#include "view/ring.h"

namespace vexa_test {

constexpr uint16_t ALL_PARTS = 0x0FFF;

void open_view_workstation() {
    start_headless_host();
    // A nonzero vdi_handle means an earlier call did all this, so the handle, text height and desk
    // rectangle are kept.
    if (vdi_handle != 0) return;
    int16_t char_w = 0, char_h = 0, box_w = 0, box_h = 0;
    int16_t handle = graf_handle(&char_w, &char_h, &box_w, &box_h);
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t work_out[57] = {};
    // The physical handle from graf_handle goes in, and the virtual workstation's handle comes
    // back in the same variable.
    v_opnvwk(work_in, &handle, work_out);
    vdi_handle = handle;
    text_height = work_out[48];
    Rect& d = view_state.desk;
    wind_get(0, WF_WORKXYWH, &d.x, &d.y, &d.w, &d.h);
}

int16_t open_text_window(int16_t x, int16_t y, int16_t w, int16_t h) {
    const Rect& d = view_state.desk;
    int16_t handle = wind_create(ALL_PARTS, d.x, d.y, d.w, d.h);
    if (handle <= 0) return handle;
    int16_t ox = 0, oy = 0, ow = 0, oh = 0;
    // wind_open takes the outer rectangle, so the requested work area is grown by the borders of
    // the same parts the window was created with.
    wind_calc(WC_BORDER, ALL_PARTS, x, y, w, h, &ox, &oy, &ow, &oh);
    wind_open(handle, ox, oy, ow, oh);
    window_handle = handle;
    ViewState& v = view_state;
    wind_get(handle, WF_WORKXYWH, &v.work.x, &v.work.y, &v.work.w, &v.work.h);
    int16_t cw = 0, ch = 0;
    // This fills in the cell size, which view_compute_rects needs for its one-cell steps, so it
    // has to come first.
    vst_height(vdi_handle, text_height, &cw, &ch, &v.cell_w, &v.cell_h);
    // The program's own sequence after a new work area.
    view_compute_rects();
    update_text_grid(v.work.w, v.work.h);
    view_recompute();
    return handle;
}

void close_text_window(int16_t handle) {
    wind_close(handle);
    wind_delete(handle);
    if (window_handle == handle) window_handle = 0;
}

void open_new_window(int16_t& handle) {
    open_view_workstation();
    link_options.newline_char = 13;
    handle = open_text_window(320, 64, 20 * 8 + 1, 10 * 16 + 2);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(view_state.cols, 20);
    ASSERT_EQ(view_state.rows, 10);
    view_state.mouse_in_work = 0;
}

void fill_ring(int count) {
    ring_clear();
    // One empty line is in use: slot 0, with end just past it. Each newline below opens another,
    // so 79 passes write 80 lines, of which 79 are kept and oldest moves to 1.
    screen_ring.oldest = 0;
    screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = 0;
    for (int i = 0; i < count; ++i) {
        ring_put_string(("line " + std::to_string(i)).c_str());
        ring_put_char(link_options.newline_char);
    }
}

std::string ring_text(int16_t slot, int16_t from_col) {
    return std::string(&screen_ring.lines[slot][from_col]);
}

namespace {

// Undoes the trace's C-style quoting.
std::string unquote(const std::string& q) {
    std::string out;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        char c = q[i];
        if (c != '\\' || i + 2 >= q.size()) {
            out += c;
            continue;
        }
        char e = q[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x':
                // Exactly two hex digits are read, so \x1b becomes the byte 27, and i then skips
                // both.
                out += static_cast<char>(std::strtol(q.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
                break;
            default: out += e;
        }
    }
    return out;
}

}  // namespace

namespace {

// VDI operation names start with v; the AES's start otherwise.
bool is_vdi(const std::string& name) { return !name.empty() && name[0] == 'v'; }

Call parse(const std::string& line, std::size_t name_size) {
    Call c;
    std::size_t quote = line.find('"');
    // Only the part between the name and the quote is read as numbers, so digits inside the text
    // never become arguments.
    std::istringstream in(
        line.substr(name_size, quote == std::string::npos ? std::string::npos : quote - name_size));
    long v = 0;
    while (in >> v) c.args.push_back(v);
    if (quote != std::string::npos) c.text = unquote(line.substr(quote));
    return c;
}

// Each recorded call the program made: its own VDI workstation, or the AES.
template <typename Visit>
void each_program_call(Visit visit) {
    for (const std::string& line : host::trace_lines()) {
        std::string head = line.substr(0, line.find(' '));
        Call c = parse(line, head.size());
        // For VDI calls the first argument is the handle; AES calls pass whatever their arguments
        // are.
        if (is_vdi(head) && (c.args.empty() || c.args[0] != vdi_handle)) continue;
        visit(head, c);
    }
}

}  // namespace

std::vector<Call> calls(std::string_view name) {
    std::vector<Call> out;
    each_program_call([&](const std::string& head, const Call& c) {
        if (head == name) out.push_back(c);
    });
    return out;
}

std::size_t program_count(std::string_view name) { return calls(name).size(); }

std::vector<std::string> call_names() {
    std::vector<std::string> out;
    each_program_call([&](const std::string& head, const Call&) { out.push_back(head); });
    return out;
}

}  // namespace vexa_test
