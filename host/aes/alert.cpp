// form_alert: reading the alert string, building the alert as an object
// tree, and running it with form_do.
//
// Layout: the icon (32 x 32) at the left, the lines beside it, the buttons
// stacked at the right, all of the same width; the default button has the
// heavier border. The tree lives only for the call.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/aes/alert_parse.h"
#include "host/aes/object_tree.h"
#include "host/aes/tree_builder.h"
#include "host/trace.h"

namespace host::aes {

// ------------------------------------------------------------------------
// Parsing

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One bracketed group from text[pos] (just after its '['), split at single
// '|'; pos ends after the closing ']' or at the end of the text.
std::vector<std::string> read_group(const std::string& text, std::size_t& pos) {
    // Starts with one empty item, so "[]" gives a single empty string and not an empty list;
    // is_icon_group and the empty-button test count on that.
    std::vector<std::string> items(1);
    while (pos < text.size()) {
        char c = text[pos];
        // The pair is tested before the single character, or a doubled one would split or end the
        // group. "a||b" is therefore the one item "a|b", and in "a|||b" the first two bars are
        // text and the third splits.
        bool doubled = pos + 1 < text.size() && text[pos + 1] == c;
        if ((c == ']' || c == '|') && doubled) {
            items.back() += c;
            pos += 2;
            continue;
        }
        ++pos;
        if (c == ']') break;
        if (c == '|')
            items.emplace_back();
        else
            items.back() += c;
    }
    return items;
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// An empty group or any single digit counts, even 4 to 9, which show no icon. "[7][Text][OK]" thus
// keeps its groups in their usual places.
bool is_icon_group(const std::vector<std::string>& g) {
    if (g.size() != 1) return false;
    std::string t = trimmed(g[0]);
    return t.empty() || (t.size() == 1 && t[0] >= '0' && t[0] <= '9');
}

// Text without brackets: shown whole, in lines of the alert's width.
void split_plain(const std::string& text, AlertSpec& parsed) {
    std::string t = trimmed(text);
    // Blank text adds no line at all. 90 characters become lines of 40, 40 and 10; what would need
    // a sixth line is dropped.
    for (std::size_t i = 0; i < t.size() && parsed.lines.size() < kAlertMaxLines;
         i += kAlertLineChars)
        parsed.lines.push_back(t.substr(i, kAlertLineChars));
}

}  // namespace

AlertSpec parse_alert(const char* text) {
    AlertSpec parsed;
    // strnlen bounds the read, so text needs a terminating zero only if it is shorter than
    // kAlertMaxInput.
    std::string s = text != nullptr ? std::string(text, strnlen(text, kAlertMaxInput)) : "";
    std::vector<std::vector<std::string>> groups;
    std::size_t pos = 0;
    // Groups must follow one another with nothing but blanks between them; the first other
    // character ends the search, and the groups read so far are kept.
    while (groups.size() < 3) {
        while (pos < s.size() && is_blank(s[pos])) ++pos;
        if (pos >= s.size() || s[pos] != '[') break;
        ++pos;
        groups.push_back(read_group(s, pos));
    }
    if (groups.empty()) {
        split_plain(s, parsed);
    } else {
        // Index of the group holding the lines; the buttons are looked for in the one after it. It
        // drops to 0 only for exactly two groups whose first is no icon group.
        std::size_t first_line_group = 1;
        if (groups.size() == 2 && !is_icon_group(groups[0])) {
            first_line_group = 0;  // "[lines][buttons]": no icon group at all
        } else if (is_icon_group(groups[0])) {
            std::string t = trimmed(groups[0][0]);
            // The icon group has already been checked to be empty or one digit, so only the upper
            // limit is tested: '2' gives 2, '7' gives 0.
            parsed.icon = !t.empty() && t[0] <= '3' ? t[0] - '0' : 0;
        }
        if (groups.size() > first_line_group)
            for (const std::string& line : groups[first_line_group]) {
                if (static_cast<int>(parsed.lines.size()) == kAlertMaxLines) break;
                parsed.lines.push_back(line.substr(0, kAlertLineChars));
            }
        if (groups.size() > first_line_group + 1) {
            const std::vector<std::string>& b = groups[first_line_group + 1];
            // Only a group that is blank as a whole counts as having no buttons. A blank item
            // beside others stays a button, so the numbers of those after it do not shift.
            bool nothing = b.size() == 1 && trimmed(b[0]).empty();
            if (!nothing)
                for (const std::string& button : b) {
                    if (static_cast<int>(parsed.buttons.size()) == kAlertMaxButtons) break;
                    parsed.buttons.push_back(button.substr(0, kAlertButtonChars));
                }
        }
        // A lone empty line is no line.
        if (parsed.lines.size() == 1 && trimmed(parsed.lines[0]).empty()) parsed.lines.clear();
    }
    // Guarantees at least one button. The gap count in AlertTree and the fallback answer in
    // form_alert both rely on it.
    if (parsed.buttons.empty()) parsed.buttons.push_back("OK");
    return parsed;
}

// ------------------------------------------------------------------------
// Icons, drawn once into 32 x 32 device-format bitmaps

namespace {

constexpr int kIconSize = 32;
using IconBits = std::array<int16_t, kIconSize * kIconSize / 16>;

// 8 x 12 marks, doubled to 16 x 24 in the icon.
using Mark = std::array<const char*, 12>;
constexpr Mark kMarkInfo = {"...##...", "...##...", "........", "..###...", "...##...", "...##...",
                            "...##...", "...##...", "...##...", "..####..", "........", "........"};
constexpr Mark kMarkQuestion = {"..####..", ".##..##.", ".##..##.", ".....##.",
                                "....##..", "...##...", "...##...", "........",
                                "...##...", "...##...", "........", "........"};
constexpr Mark kMarkBang = {"...##...", "..####..", "..####..", "..####..", "...##...", "...##...",
                            "...##...", "........", "...##...", "..####..", "...##...", "........"};

// The mark covers px 8 to 23 and py 4 to 27. The px < 8 and py < 4 tests are needed because
// integer division rounds towards zero: px 7 would otherwise give column 0.
bool mark_at(const Mark& m, int px, int py) {
    int gx = (px - 8) / 2, gy = (py - 4) / 2;
    if (px < 8 || py < 4 || gx >= 8 || gy >= 12) return false;
    return m[gy][gx] == '#';
}

// Writes through bytes, leftmost pixel in the highest bit, so the layout does not depend on the
// host's byte order within a word. Pixel (10, 2) is byte 2 * 4 + 1 = 9, mask 0x20.
void set_bit(IconBits& bits, int px, int py) {
    auto* bytes = reinterpret_cast<unsigned char*>(bits.data());
    bytes[py * (kIconSize / 8) + px / 8] |= static_cast<unsigned char>(0x80 >> (px % 8));
}

IconBits make_icon(int icon) {
    IconBits bits{};
    for (int py = 0; py < kIconSize; ++py)
        for (int px = 0; px < kIconSize; ++px) {
            // The centre lies between pixels 15 and 16, which keeps the shape symmetric in an
            // even-sized square.
            double cx = px - 15.5, cy = py - 15.5;
            bool on;
            if (icon == 3) {
                // A stop sign: a filled octagon, the mark cut out of it.
                bool inside = std::abs(cx) + std::abs(cy) <= 21.5;
                // The sum limit cuts the square's corners: in row 0, cy is -15.5, leaving px 10 to
                // 21, while the middle rows are full width.
                on = inside && !mark_at(kMarkBang, px, py);
            } else {
                double r2 = cx * cx + cy * cy;
                bool ring = r2 <= 15.5 * 15.5 && r2 >= 13.5 * 13.5;
                on = ring || mark_at(icon == 1 ? kMarkInfo : kMarkQuestion, px, py);
            }
            if (on) set_bit(bits, px, py);
        }
    return bits;
}

// The bitmaps are built on the first call and live until the program ends, so a tree may keep a
// pointer to them.
const IconBits& icon_bits(int icon) {
    static const std::array<IconBits, 3> icons = {make_icon(1), make_icon(2), make_icon(3)};
    return icons[std::clamp(icon, 1, 3) - 1];
}

// ------------------------------------------------------------------------
// The alert's tree

constexpr int kIconObject = 1;
constexpr int kFirstLine = 2;
constexpr int kFirstButton = kAlertFirstButton;
// The header fixes the first button's number and this file the first line's; the check ties them
// together, as form_alert turns object numbers into button numbers.
static_assert(kFirstButton == kFirstLine + kAlertMaxLines);

}  // namespace

// Works out the sizes from the texts, then places ten objects: box, icon, five lines, three
// buttons. Unused slots are hidden rather than left out, so object numbers are the same for every
// alert. Texts are taken from the member parsed, not from s, because the tree keeps their c_str()
// pointers.
AlertTree::AlertTree(const AlertSpec& s, int default_button) : parsed(s) {
    const int cw = char_w(), ch = char_h();
    const int pad = 2 * cw;
    int icon_w = parsed.icon > 0 ? kIconSize + pad : 0;
    std::size_t longest = 0, widest_button = 0;
    for (const std::string& l : parsed.lines) longest = std::max(longest, l.size());
    for (const std::string& b : parsed.buttons) widest_button = std::max(widest_button, b.size());
    int text_w = static_cast<int>(longest) * cw;
    // One character of room on each side of the longest label, and at least eight in all: "OK"
    // gives 8 characters, a 20-character label 22.
    int button_w = static_cast<int>(std::max<std::size_t>(widest_button + 2, 8)) * cw;
    int button_h = ch + 4, button_gap = ch / 2 + 4;
    int n = static_cast<int>(parsed.buttons.size());
    int buttons_h = n * button_h + (n - 1) * button_gap;
    int text_h = static_cast<int>(parsed.lines.size()) * ch;
    int content_h = std::max({text_h, parsed.icon > 0 ? kIconSize : 0, buttons_h});
    // The gap after the text is left out when there is no text. With cw 8, an icon, a longest line
    // of 10 characters and "OK": 16 + 48 + 80 + 16 + 64 + 16 = 240.
    int width = pad + icon_w + text_w + (text_w > 0 ? pad : 0) + button_w + pad;
    int height = content_h + 2 * pad;

    // Every object is a child of the box, in the order of their numbers.
    TreeBuilder b;
    auto place = [&](int i, uint16_t type, uint16_t flags, intptr_t spec_value, int x, int y, int w,
                     int h) {
        // Checks that the builder's number is the one expected, since kFirstLine and kFirstButton
        // address objects by position.
        if (b.add(i == 0 ? -1 : 0, type, flags, spec_value, x, y, w, h) != i)
            throw std::logic_error("the alert's objects are out of order");
    };
    place(0, G_BOX, NONE, 0x00011100, 0, 0, width, height);
    b[0].ob_state = OUTLINED;

    image.bi_pdata =
        parsed.icon > 0 ? const_cast<int16_t*>(icon_bits(parsed.icon).data()) : nullptr;
    image.bi_wb = kIconSize / 8;
    image.bi_hl = kIconSize;
    image.bi_color = 1;
    place(kIconObject, G_IMAGE, parsed.icon > 0 ? NONE : HIDETREE,
          reinterpret_cast<intptr_t>(&image), pad, pad, kIconSize, kIconSize);

    for (int i = 0; i < kAlertMaxLines; ++i) {
        bool used = i < static_cast<int>(parsed.lines.size());
        intptr_t text = used ? reinterpret_cast<intptr_t>(parsed.lines[i].c_str())
                             : reinterpret_cast<intptr_t>("");
        // At least one character wide, so a slot without text still has a real width.
        place(kFirstLine + i, G_STRING, used ? NONE : HIDETREE, text, pad + icon_w, pad + i * ch,
              std::max(text_w, cw), ch);
    }
    int bx = width - pad - button_w;
    // Centres the column of buttons; content_h is at least buttons_h, so the offset is not
    // negative.
    int by = pad + (content_h - buttons_h) / 2;
    for (int i = 0; i < kAlertMaxButtons; ++i) {
        bool used = i < n;
        uint16_t flags = used ? SELECTABLE | EXIT : HIDETREE;
        // default_button counts from 1, so 0 marks no button as default.
        if (used && i + 1 == default_button) flags |= DEFAULT;
        intptr_t text = used ? reinterpret_cast<intptr_t>(parsed.buttons[i].c_str())
                             : reinterpret_cast<intptr_t>("");
        place(kFirstButton + i, G_BUTTON, flags, text, bx, by + i * (button_h + button_gap),
              button_w, button_h);
    }
    tree = b.take();
}

int alert_default(const AlertSpec& parsed, int default_button) {
    const int n = static_cast<int>(parsed.buttons.size());
    return default_button >= 1 && default_button <= n ? default_button : 0;
}

namespace {

// The lines of the alert last shown, joined: what the accessory last told
// the user, for standard error when it gives up at its start.
std::string& last_alert() {
    static std::string text;
    return text;
}

}  // namespace

}  // namespace host::aes

// Shows the alert and returns the chosen button, counted from 1. The tree and its texts are
// locals, which is enough because form_do returns before they go.
int16_t form_alert(int16_t default_button, const char* alert) {
    using namespace host::aes;
    if (host::trace_on())
        host::trace_text(
            "form_alert", {default_button},
            alert != nullptr ? std::string(alert, strnlen(alert, kAlertMaxInput)) : std::string());
    AlertSpec parsed = parse_alert(alert);
    std::string& told = last_alert();
    told.clear();
    // Joins the lines with spaces for report_failed_start: "[1][Disk|full][OK]" leaves "Disk
    // full".
    for (const std::string& line : parsed.lines) told += (told.empty() ? "" : " ") + line;
    const int n = static_cast<int>(parsed.buttons.size());
    const int def = alert_default(parsed, default_button);
    AlertTree a(parsed, def);

    const int16_t saved_shape = pointer_shape();
    set_pointer_shape(ARROW);
    int16_t x, y, w, h;
    form_center(a.tree.data(), &x, &y, &w, &h);
    // Cut to the screen once, then used for both the overlay and the final redraw, so the two
    // cover the same area.
    GRect area = intersect(GRect{x, y, w, h}, screen_rect());
    push_overlay(area);
    objc_draw(a.tree.data(), 0, MAX_DEPTH, x, y, w, h);
    // form_do may set the top bit to report a double click; the mask removes it. Object 7 then
    // becomes button 1, object 9 button 3.
    int chosen = (form_do(a.tree.data(), 0) & 0x7FFF) - kFirstButton + 1;
    forget_quit_answer();
    // An exit object that is no button of this alert gives the default, or button 1 without one,
    // so callers get a number from 1 to n.
    if (chosen < 1 || chosen > n) chosen = def > 0 ? def : 1;
    pop_overlay();
    redraw_area(area);
    set_pointer_shape(saved_shape);
    if (host::trace_on()) host::trace_call("form_alert_result", {chosen});
    return static_cast<int16_t>(chosen);
}

namespace host {

// With no alert shown yet, or a last one without lines, the message ends without the colon.
void report_failed_start() {
    const std::string& told = aes::last_alert();
    std::fprintf(stderr, "vexa: the accessory could not start%s%s\n", told.empty() ? "" : ": ",
                 told.c_str());
}

}  // namespace host
