// The menu bar: the host's own desk menu until the accessory shows its
// tree, the accessory entries in the desk drop-down, the modal run of an
// open menu, menu_* calls, and the script verbs "menu" and "button".
//
// A menu tree has GEM's layout: the root's first child is the bar, whose
// first child holds the titles; the root's last child holds one drop-down
// per title, in the same order. The first title is the desk title.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "gem/vdi.h"
#include "host/aes/manager.h"
#include "host/aes/object_tree.h"
#include "host/aes/tree_builder.h"
#include "host/display/script.h"
#include "host/trace.h"

namespace host::aes {
namespace {

constexpr int kMaxAccessories = 6;
constexpr char kDeskTitle[] = " Desk ";
constexpr char kNoAccessories[] = "  No accessories  ";

struct MenuState {
    OBJECT* app_tree = nullptr;  // the accessory's tree while it is the bar
    std::vector<OBJECT> desk;    // the host's own bar
    std::array<std::string, kMaxAccessories> names;
    int count = 0;
    // Objects of app_tree as they were before the accessory entries went in.
    std::vector<std::pair<int16_t, OBJECT>> saved;
    std::vector<int16_t> entries;  // object of each accessory entry, by menu id
};

MenuState& state() {
    static MenuState s;
    return s;
}

int16_t w16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

OBJECT* shown_tree() {
    MenuState& s = state();
    return s.app_tree ? s.app_tree : s.desk.data();
}

struct Layout {
    int16_t bar = -1;
    std::vector<int16_t> titles;
    std::vector<int16_t> boxes;
};

Layout layout_of(const OBJECT* tree, const TreeIndex& index) {
    Layout l;
    if (index.count() == 0) return l;
    int bar = tree[0].ob_head, screen = tree[0].ob_tail;
    if (!index.reached(bar) || !index.reached(screen) || bar == screen) return l;
    int active = tree[bar].ob_head;
    if (!index.reached(active) || index.parent(active) != bar) return l;
    l.bar = static_cast<int16_t>(bar);
    l.titles = index.children(active);
    l.boxes = index.children(screen);
    std::size_t n = std::min(l.titles.size(), l.boxes.size());
    l.titles.resize(n);
    l.boxes.resize(n);
    return l;
}

intptr_t text_spec(const char* s) { return reinterpret_cast<intptr_t>(s); }

// The host's bar: one "Desk" title whose drop-down lists the accessories.
void build_desk() {
    MenuState& s = state();
    const GRect scr = screen_rect();
    const int cw = char_w(), ch = char_h();
    const int n = std::max(s.count, 1);
    std::size_t longest = sizeof kNoAccessories - 1;
    for (int i = 0; i < s.count; ++i) longest = std::max(longest, s.names[i].size() + 2);
    const int width = static_cast<int>(longest) * cw;
    TreeBuilder d;
    const int root = d.add(-1, G_IBOX, NONE, 0, 0, 0, scr.w, scr.h);
    const int bar = d.add(root, G_BOX, NONE, 0x00001100, 0, 0, scr.w, box_h() - 1);
    const int active = d.add(bar, G_IBOX, NONE, 0, 2 * cw, 0, 6 * cw, box_h());
    d.add(active, G_TITLE, NONE, text_spec(kDeskTitle), 0, 0, 6 * cw, box_h());
    const int screen = d.add(root, G_IBOX, NONE, 0, 0, box_h(), scr.w, scr.h - box_h());
    const int box = d.add(screen, G_BOX, NONE, 0x00FF1100, 2 * cw, 0, width, n * ch);
    const int16_t first = static_cast<int16_t>(d.count());
    for (int i = 0; i < n; ++i) {
        const char* text = s.count > 0 ? s.names[i].c_str() : kNoAccessories;
        d.add(box, G_STRING, NONE, text_spec(text), 0, i * ch, width, ch,
              s.count > 0 ? NORMAL : DISABLED);
    }
    s.desk = d.take();
    s.entries.clear();
    for (int i = 0; i < s.count; ++i) s.entries.push_back(static_cast<int16_t>(first + i));
}

void restore_app_tree() {
    MenuState& s = state();
    if (s.app_tree)
        for (const auto& [object, original] : s.saved) s.app_tree[object] = original;
    s.saved.clear();
}

// The registered names go into the first drop-down after its first two
// entries (About and a separator), in place of the placeholders; the
// placeholders left over are hidden and the drop-down ends after the last
// name. Object numbers do not change.
void apply_entries() {
    MenuState& s = state();
    restore_app_tree();
    s.entries.clear();
    OBJECT* tree = s.app_tree;
    if (!tree) return;
    TreeIndex index(tree);
    Layout l = layout_of(tree, index);
    if (l.boxes.empty()) return;
    const int16_t box = l.boxes[0];
    const std::vector<int16_t>& kids = index.children(box);
    if (kids.size() < 3) return;
    s.saved.emplace_back(box, tree[box]);
    int bottom = 0;
    for (std::size_t k = 0; k < kids.size(); ++k) {
        int16_t obj = kids[k];
        if (k < 2) {
            if (!(tree[obj].ob_flags & HIDETREE))
                bottom = std::max(bottom, tree[obj].ob_y + tree[obj].ob_height);
            continue;
        }
        s.saved.emplace_back(obj, tree[obj]);
        std::size_t id = k - 2;
        if (static_cast<int>(id) < s.count) {
            OBJECT& o = tree[obj];
            o.ob_type = static_cast<uint16_t>((o.ob_type & 0xFF00) | G_STRING);
            o.ob_flags &= static_cast<uint16_t>(~(HIDETREE | INDIRECT));
            o.ob_state &= static_cast<uint16_t>(~(DISABLED | SELECTED | CHECKED));
            o.ob_spec = text_spec(s.names[id].c_str());
            s.entries.push_back(obj);
            bottom = std::max(bottom, o.ob_y + o.ob_height);
        } else {
            tree[obj].ob_flags |= HIDETREE;
        }
    }
    tree[box].ob_height = w16(bottom);
}

GRect object_rect(const TreeIndex& index, int object) { return index.rect(object); }

std::string normalised(const std::string& text) {
    std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    std::string s = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void post(int16_t type, int16_t w3, int16_t w4) {
    int16_t m[8] = {type, kManagerId, 0, w3, w4, 0, 0, 0};
    post_message(m);
}

// ------------------------------------------------------------------------
// An open drop-down

class OpenMenu {
public:
    OpenMenu(OBJECT* tree, const Layout& layout, std::size_t k) : tree_(tree), k_(k) {
        title_ = layout.titles[k];
        box_ = layout.boxes[k];
        tree_[title_].ob_state |= SELECTED;
        TreeIndex index(tree_);
        title_rect_ = object_rect(index, title_);
        draw_menu_bar(title_rect_);
        area_ = intersect(object_extent(tree_, index, box_), screen_rect());
        save();
        push_overlay(area_);
        objc_draw(tree_, box_, MAX_DEPTH, area_.x, area_.y, area_.w, area_.h);
    }

    // Puts back what lay under the drop-down; the title goes back to normal
    // unless an item was chosen under it.
    void close(bool keep_title) {
        if (lit_ >= 0) tree_[lit_].ob_state &= static_cast<uint16_t>(~SELECTED);
        lit_ = -1;
        restore();
        pop_overlay();
        if (!keep_title) {
            tree_[title_].ob_state &= static_cast<uint16_t>(~SELECTED);
            TreeIndex index(tree_);
            draw_menu_bar(object_rect(index, title_));
        }
    }

    std::size_t index() const { return k_; }
    int16_t title() const { return title_; }
    const GRect& area() const { return area_; }
    // Over the title or the drop-down: where the menu stays down.
    bool holds(int x, int y) const { return title_rect_.contains(x, y) || area_.contains(x, y); }

    int16_t item_at(int x, int y) const {
        if (!area_.contains(x, y)) return -1;
        TreeIndex index(tree_);
        for (int16_t c : index.children(box_))
            if (!index.hidden(c) && index.rect(c).contains(x, y)) return c;
        return -1;
    }

    bool choosable(int16_t item) const { return item >= 0 && !(tree_[item].ob_state & DISABLED); }

    // Highlights the item under the pointer, if it can be chosen.
    void light(int16_t item) {
        if (!choosable(item)) item = -1;
        if (item == lit_) return;
        if (lit_ >= 0) set_selected(lit_, false);
        lit_ = item;
        if (lit_ >= 0) set_selected(lit_, true);
    }

private:
    void set_selected(int16_t item, bool on) {
        OBJECT& o = tree_[item];
        o.ob_state = on ? (o.ob_state | SELECTED) : (o.ob_state & static_cast<uint16_t>(~SELECTED));
        TreeIndex index(tree_);
        GRect r = intersect(object_extent(tree_, index, item), area_);
        if (!r.empty()) objc_draw(tree_, box_, MAX_DEPTH, r.x, r.y, r.w, r.h);
    }

    MFDB memory() {
        MFDB m{};
        int words = (area_.w + 15) / 16;
        m.fd_addr = bits_.data();
        m.fd_w = w16(words * 16);
        m.fd_h = area_.h;
        m.fd_wdwidth = w16(words);
        m.fd_stand = 0;
        m.fd_nplanes = 1;
        return m;
    }

    void copy(bool to_memory) {
        if (area_.empty()) return;
        MFDB mem = memory(), scr{};
        int16_t on_screen[4] = {area_.x, area_.y, w16(area_.x + area_.w - 1),
                                w16(area_.y + area_.h - 1)};
        int16_t in_memory[4] = {0, 0, w16(area_.w - 1), w16(area_.h - 1)};
        int16_t pxy[8];
        std::copy(to_memory ? on_screen : in_memory, (to_memory ? on_screen : in_memory) + 4, pxy);
        std::copy(to_memory ? in_memory : on_screen, (to_memory ? in_memory : on_screen) + 4,
                  pxy + 4);
        vs_clip(vdi(), 0, nullptr);
        if (to_memory)
            vro_cpyfm(vdi(), S_ONLY, pxy, &scr, &mem);
        else
            vro_cpyfm(vdi(), S_ONLY, pxy, &mem, &scr);
    }

    void save() {
        if (area_.empty()) return;
        bits_.assign(static_cast<std::size_t>((area_.w + 15) / 16) * area_.h, 0);
        copy(true);
    }
    void restore() { copy(false); }

    OBJECT* tree_;
    std::size_t k_;
    int16_t title_ = -1, box_ = -1, lit_ = -1;
    GRect title_rect_, area_;
    std::vector<uint16_t> bits_;
};

int title_at(const OBJECT* tree, const Layout& l, int x, int y) {
    if (!menu_bar_rect().contains(x, y)) return -1;
    TreeIndex index(tree);
    for (std::size_t k = 0; k < l.titles.size(); ++k)
        if (!index.hidden(l.titles[k]) && index.rect(l.titles[k]).contains(x, y))
            return static_cast<int>(k);
    return -1;
}

// An accessory entry's menu id, or -1.
int16_t entry_id(OBJECT* tree, const Layout& l, std::size_t k, int16_t item) {
    if (k != 0 || tree != shown_tree()) return -1;
    (void)l;
    const std::vector<int16_t>& e = state().entries;
    auto it = std::find(e.begin(), e.end(), item);
    return it == e.end() ? -1 : static_cast<int16_t>(it - e.begin());
}

// Runs the menu of title k, dropped down by the pointer resting on it or a
// press there, until an item is chosen with a click (or a release after a
// press dragged onto it), a click lands elsewhere, or the pointer, no
// button held, leaves both the title and the drop-down. Other titles open
// their menus as the pointer passes; a click on the open title keeps it.
void run_menu(std::size_t k) {
    PointerAs arrow(ARROW);
    OBJECT* tree = shown_tree();
    TreeIndex index(tree);
    const Layout l = layout_of(tree, index);
    std::optional<OpenMenu> menu;
    menu.emplace(tree, l, k);
    uint16_t buttons = mouse().buttons;
    host::InputEvent e;
    for (;;) {
        if (!next_input(e, -1)) continue;
        if (e.kind == host::InputEvent::Kind::Quit) {
            menu->close(false);
            return;
        }
        if (e.kind == host::InputEvent::Kind::Key) {
            keep_key(e);
            continue;
        }
        const bool press = !(buttons & 1) && (e.buttons & 1);
        const bool release = (buttons & 1) && !(e.buttons & 1);
        buttons = e.buttons;
        const int16_t item = menu->item_at(e.x, e.y);
        menu->light(item);
        const int t = title_at(tree, l, e.x, e.y);
        if (t >= 0 && static_cast<std::size_t>(t) != menu->index()) {
            menu->close(false);
            menu.emplace(tree, l, static_cast<std::size_t>(t));
            continue;
        }
        if (press && t < 0 && !menu->area().contains(e.x, e.y)) {
            menu->close(false);  // a click elsewhere
            return;
        }
        if (release && menu->choosable(item)) {
            int16_t id = entry_id(tree, l, menu->index(), item);
            if (id >= 0) {
                menu->close(false);
                post(AC_OPEN, l.titles[0], id);
            } else if (tree != state().desk.data()) {
                menu->close(true);
                post(MN_SELECTED, menu->title(), item);
            } else {
                menu->close(false);
            }
            return;
        }
        if (!(e.buttons & 1) && !menu->holds(e.x, e.y)) {
            menu->close(false);  // moved away
            return;
        }
    }
}

// ------------------------------------------------------------------------
// Script verbs

void push_click_at(const GRect& r) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Mouse;
    e.x = w16(r.x + r.w / 2);
    e.y = w16(r.y + r.h / 2);
    for (uint16_t b : {0, 1, 0}) {
        e.buttons = b;
        host::events().push(e);
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + host::script::quoted(n, 0);
    return s.empty() ? "none" : s;
}

std::string quote(const std::string& word) { return host::script::quoted(word, '"'); }

}  // namespace

bool script_menu(const std::vector<std::string>& args, std::string& error) {
    OBJECT* tree = shown_tree();
    TreeIndex index(tree);
    const Layout l = layout_of(tree, index);
    const std::string want_title = normalised(args[0]), want_item = normalised(args[1]);
    std::vector<std::string> seen;
    for (std::size_t k = 0; k < l.titles.size(); ++k) {
        std::string title = normalised(object_text(tree[l.titles[k]]));
        seen.push_back(title);
        if (title != want_title) continue;
        std::vector<std::string> items;
        for (int16_t c : index.children(l.boxes[k])) {
            if (index.hidden(c)) continue;
            std::string text = normalised(object_text(tree[c]));
            items.push_back(text);
            if (text != want_item) continue;
            if (tree[c].ob_state & DISABLED) {
                error = "menu: " + quote(args[1]) + " under " + quote(args[0]) + " is disabled";
                return false;
            }
            push_click_at(index.rect(l.titles[k]));
            push_click_at(index.rect(c));
            return true;
        }
        error = "menu: no item " + quote(args[1]) + " under " + quote(args[0]) +
                " (items: " + joined(items) + ")";
        return false;
    }
    error = "menu: no title " + quote(args[0]) + " in the menu bar (titles: " + joined(seen) + ")";
    return false;
}

bool script_button(const std::vector<std::string>& args, std::string& error) {
    const std::string want = normalised(args[0]);
    std::vector<std::string> offered;
    for (const ScriptTarget& t : script_targets()) {
        if (normalised(t.text) == want) {
            push_click_at(t.rect);
            return true;
        }
        offered.push_back(t.text);
    }
    error =
        "button: no button " + quote(args[0]) + " on the screen (offered: " + joined(offered) + ")";
    return false;
}

// ------------------------------------------------------------------------
// What the rest of the screen manager uses

void menus_reset() {
    MenuState& s = state();
    // The accessory's tree may be gone already: it is not written to again.
    s = MenuState{};
    build_desk();
}

GRect menu_bar_rect() {
    GRect s = screen_rect();
    return GRect{s.x, s.y, s.w, box_h()};
}

void draw_menu_bar(const GRect& area) {
    OBJECT* tree = shown_tree();
    TreeIndex index(tree);
    const Layout l = layout_of(tree, index);
    const GRect bar = menu_bar_rect();
    std::vector<GRect> pieces{intersect(area, bar)};
    if (pieces[0].empty()) return;
    for (const GRect& o : overlays()) pieces = subtract(pieces, o);
    const GRect line{bar.x, w16(bar.y + bar.h - 1), bar.w, 1};
    for (const GRect& r : pieces) {
        {
            Painter p;
            p.clip(r);
            p.fill(GRect{bar.x, bar.y, bar.w, w16(bar.h - 1)}, 0);
        }
        if (l.bar >= 0) objc_draw(tree, l.bar, MAX_DEPTH, r.x, r.y, r.w, r.h);
        Painter p;
        p.clip(r);
        p.fill(line, 1);
    }
}

bool menus_press(const host::InputEvent& press) {
    if (!menu_bar_rect().contains(press.x, press.y)) return false;
    OBJECT* tree = shown_tree();
    TreeIndex index(tree);
    const Layout l = layout_of(tree, index);
    int t = title_at(tree, l, press.x, press.y);
    if (t >= 0) run_menu(static_cast<std::size_t>(t));
    return true;  // the bar is the screen manager's, titles or not
}

bool menus_hover(const host::InputEvent& moved) {
    if ((moved.buttons & 1) || !menu_bar_rect().contains(moved.x, moved.y)) return false;
    OBJECT* tree = shown_tree();
    TreeIndex index(tree);
    const Layout l = layout_of(tree, index);
    int t = title_at(tree, l, moved.x, moved.y);
    if (t < 0) return false;
    run_menu(static_cast<std::size_t>(t));
    return true;
}

void register_menu_verbs() {
    host::ScriptVerb menu;
    menu.min_args = menu.max_args = 2;
    menu.run = script_menu;
    host::register_script_verb("menu", std::move(menu));
    host::ScriptVerb button;
    button.min_args = button.max_args = 1;
    // A dialog or alert may still be coming up (a serial time-out comes
    // before an alert): the line waits for its button for a while.
    button.ready = [](const std::vector<std::string>& args) {
        const std::string want = normalised(args[0]);
        for (const ScriptTarget& t : script_targets())
            if (normalised(t.text) == want) return true;
        return false;
    };
    button.run = script_button;
    host::register_script_verb("button", std::move(button));
}

}  // namespace host::aes

// ------------------------------------------------------------------------
// menu_* calls

int16_t menu_bar(OBJECT* tree, int16_t show) {
    if (host::trace_on()) host::trace_call("menu_bar", {show});
    using namespace host::aes;
    MenuState& s = state();
    if (show == 1 && tree) {
        // A tree replaced by another is not written to again: it may be gone.
        if (tree != s.app_tree) s.saved.clear();
        s.app_tree = tree;
        apply_entries();
    } else if (show == 0 && (!tree || tree == s.app_tree)) {
        restore_app_tree();
        s.app_tree = nullptr;
        build_desk();
    } else {
        return 0;
    }
    draw_menu_bar(menu_bar_rect());
    return 1;
}

int16_t menu_tnormal(OBJECT* tree, int16_t title, int16_t normal) {
    if (host::trace_on()) host::trace_call("menu_tnormal", {title, normal});
    using namespace host::aes;
    if (!tree) return 0;
    TreeIndex index(tree);
    if (!index.valid(title)) return 0;
    if (normal)
        tree[title].ob_state &= static_cast<uint16_t>(~SELECTED);
    else
        tree[title].ob_state |= SELECTED;
    if (tree == shown_tree() && index.reached(title)) draw_menu_bar(index.rect(title));
    return 1;
}

int16_t menu_register(int16_t app_id, const char* name) {
    if (host::trace_on()) host::trace_text("menu_register", {app_id}, name ? name : "");
    using namespace host::aes;
    MenuState& s = state();
    if (!name || s.count >= kMaxAccessories) return -1;
    int16_t id = static_cast<int16_t>(s.count);
    s.names[s.count++] = name;
    if (s.app_tree)
        apply_entries();
    else
        build_desk();
    if (settings().open_accessory && id == 0) {  // the start-up option opens the first one
        OBJECT* tree = shown_tree();
        TreeIndex index(tree);
        Layout l = layout_of(tree, index);
        post(AC_OPEN, l.titles.empty() ? 3 : l.titles[0], id);
    }
    return id;
}

int16_t menu_icheck(OBJECT* tree, int16_t item, int16_t check) {
    if (host::trace_on()) host::trace_call("menu_icheck", {item, check});
    if (!tree || !host::aes::TreeIndex(tree).valid(item)) return 0;
    if (check)
        tree[item].ob_state |= CHECKED;
    else
        tree[item].ob_state &= static_cast<uint16_t>(~CHECKED);
    return 1;
}

int16_t menu_ienable(OBJECT* tree, int16_t item, int16_t enable) {
    if (host::trace_on()) host::trace_call("menu_ienable", {item, enable});
    item = static_cast<int16_t>(item & 0x7FFF);
    if (!tree || !host::aes::TreeIndex(tree).valid(item)) return 0;
    if (enable)
        tree[item].ob_state &= static_cast<uint16_t>(~DISABLED);
    else
        tree[item].ob_state |= DISABLED;
    return 1;
}
