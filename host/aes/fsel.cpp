// fsel_input: the file selector over the host's files.
//
// Contents
//   1. Paths, names and wildcards (fsel_path.h)
//   2. The selector's tree and layout
//   3. The selector's state and what the user does to it
//   4. fsel_input
//
// The selector shows the directory line (drive, folder, wildcard), a
// selection line, a list of folders (marked, shown first, a ".." entry to
// walk out) and matching files, OK and Cancel. Clicking a file puts its
// name into the selection line, a double click is OK; clicking a folder
// walks into it. Both lines take typing (click one to type into it, Tab
// switches): Return on the directory line reads that folder, Return on the
// selection line is OK, and a selection holding a wildcard becomes the
// directory line's wildcard instead. Nothing longer than 79 characters is
// ever written into either 80-byte buffer: a folder whose directory line
// would be longer is not entered, and OK is refused while the folder and
// the name together would not fit into 79 characters, each with a message
// on the selector's own message line.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "gem/vdi.h"
#include "host/aes/fsel_path.h"
#include "host/aes/object_tree.h"
#include "host/aes/tree_builder.h"
#include "host/trace.h"

namespace host::aes::fsel {

// ------------------------------------------------------------------------
// 1. Paths, names and wildcards

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> split_parts(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (is_sep(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string join_host(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += "/" + p;
    return s.empty() ? "/" : s;
}

// Applies parts to a folder given as its parts, resolving "." and "..".
std::vector<std::string> resolve(std::vector<std::string> base,
                                 const std::vector<std::string>& parts) {
    for (const std::string& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!base.empty()) base.pop_back();
            continue;
        }
        base.push_back(p);
    }
    return base;
}

bool is_folder(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool glob(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool by_name(const Entry& a, const Entry& b) {
    std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = lower(a.name[i]), y = lower(b.name[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

constexpr std::size_t kMaxEntries = 5000;

}  // namespace

bool dos_name_ok(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        if (c == '*' || c == '?' || c == ':' || c == '\\' || c == '/') return false;
    }
    return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    // DOS reads a name without extension as ending in a dot: "*.*" and
    // "R*." match README.
    if (name.find('.') == std::string_view::npos) return glob(pattern, std::string(name) + ".");
    return false;
}

ParsedLine parse_dir_line(std::string_view line, const std::string& cwd) {
    ParsedLine out;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.size() >= 2 && line[1] == ':') {
        char d = line[0];
        out.place.drive = d >= 'a' && d <= 'z' ? static_cast<char>(d - 'a' + 'A') : d;
        line.remove_prefix(2);
    }
    if (out.place.drive != 'C') {
        out.error = std::string("Drive ") + out.place.drive + ": is not ready.";
        return out;
    }
    bool absolute = !line.empty() && is_sep(line.front());
    bool ends_in_sep = line.empty() || is_sep(line.back());
    std::vector<std::string> parts = split_parts(line);
    std::vector<std::string> base = absolute ? std::vector<std::string>{} : split_parts(cwd);
    if (!ends_in_sep && !parts.empty()) {
        std::string last = parts.back();
        if (has_wildcard(last) || !is_folder(join_host(resolve(base, parts)))) {
            out.place.pattern = last;
            parts.pop_back();
        }
    }
    out.place.host_dir = join_host(resolve(base, parts));
    return out;
}

std::optional<std::string> format_dir_line(const Place& place, const std::string& cwd) {
    if (place.drive != 'C') return std::nullopt;
    std::string line = "C:";
    std::string rel;
    bool relative = true;
    if (cwd == "/")
        rel = place.host_dir.substr(1);
    else if (place.host_dir == cwd)
        rel.clear();
    else if (place.host_dir.compare(0, cwd.size() + 1, cwd + "/") == 0)
        rel = place.host_dir.substr(cwd.size() + 1);
    else
        relative = false;
    std::vector<std::string> parts = split_parts(relative ? rel : place.host_dir);
    if (!relative) line += '\\';
    for (const std::string& p : parts) {
        if (!dos_name_ok(p)) return std::nullopt;
        line += p + '\\';
    }
    return line + place.pattern;
}

Listing list_folder(const std::string& host_dir, std::string_view pattern) {
    Listing out;
    DIR* d = ::opendir(host_dir.c_str());
    if (d == nullptr) {
        out.error = errno != 0 ? errno : EIO;
        return out;
    }
    std::vector<Entry> folders, files;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || !dos_name_ok(name)) continue;
        struct stat st;
        std::string full = host_dir == "/" ? "/" + name : host_dir + "/" + name;
        if (::stat(full.c_str(), &st) != 0) continue;
        if (folders.size() + files.size() >= kMaxEntries) {
            out.truncated = true;
            break;
        }
        if (S_ISDIR(st.st_mode))
            folders.push_back({name, true});
        else if (S_ISREG(st.st_mode) && wildcard_match(pattern, name))
            files.push_back({name, false});
    }
    ::closedir(d);
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    out.entries = std::move(folders);
    out.entries.insert(out.entries.end(), files.begin(), files.end());
    return out;
}

Place child_place(const Place& place, const std::string& name) {
    Place p = place;
    p.host_dir = place.host_dir == "/" ? "/" + name : place.host_dir + "/" + name;
    return p;
}

Place parent_place(const Place& place) {
    Place p = place;
    std::size_t slash = place.host_dir.rfind('/');
    p.host_dir = slash == 0 || slash == std::string::npos ? "/" : place.host_dir.substr(0, slash);
    return p;
}

// ------------------------------------------------------------------------
// 2. The selector's tree and layout

namespace {

constexpr int kRows = 10;      // list entries shown at once
constexpr int kListCols = 30;  // characters of an entry
constexpr int kSelectorCols = 50;

enum Obj : int {
    kRoot,
    kTitle,
    kDirLabel,
    kDirField,
    kSelLabel,
    kSelField,
    kList,
    kFirstRow,
    kUp = kFirstRow + kRows,
    kTrack,
    kSlider,
    kDown,
    kOk,
    kCancel,
    kMessage,
    kCount
};

constexpr char kFolderMark = '\x04';             // the diamond of code page 437
constexpr char kMore = static_cast<char>(0xAE);  // '<<': the text goes on to the left

struct Layout {
    std::vector<OBJECT> tree;
    std::array<TEDINFO, 2> fields{};
    std::array<std::string, kRows> row_text;
    std::string dir_shown, sel_shown, message;
    int field_chars = 0;

    Layout() {
        const int cw = char_w(), ch = char_h();
        const int pad = cw;
        const int width = kSelectorCols * cw;
        const int field_h = ch + 6;
        const int mark_gap = cw / 2;  // between the list's border and the folder marks
        const int list_w = kListCols * cw + 2 + 2 * mark_gap, list_h = kRows * ch + 2;
        const int arrow = ch + 4;
        const int button_w = 10 * cw, button_h = ch + 8;
        int y = pad;
        TreeBuilder b;
        // Objects are added in the order of their numbers.
        auto set = [&](int i, int parent, uint16_t type, uint16_t flags, intptr_t value, int x,
                       int oy, int w, int h) {
            if (b.add(parent, type, flags, value, x, oy, w, h) != i)
                throw std::logic_error("the selector's objects are out of order");
        };
        auto text = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
        set(kRoot, -1, G_BOX, NONE, 0x00011100, 0, 0, width, 0);
        b[kRoot].ob_state = OUTLINED;
        static const char* const title = "Select a file";
        set(kTitle, kRoot, G_STRING, NONE, text(title),
            (width - static_cast<int>(std::strlen(title)) * cw) / 2, y,
            static_cast<int>(std::strlen(title)) * cw, ch);
        y += ch + pad;
        set(kDirLabel, kRoot, G_STRING, NONE, text("Directory:"), pad, y, 10 * cw, ch);
        y += ch + 2;
        for (TEDINFO& t : fields) {
            t.te_font = 3;
            t.te_just = 0;
            t.te_color = 0x1180;  // black border and text, opaque, white inside
            t.te_thickness = 1;
        }
        field_chars = (width - 2 * pad - 2 * cw) / cw;
        set(kDirField, kRoot, G_BOXTEXT, SELECTABLE, reinterpret_cast<intptr_t>(&fields[0]), pad, y,
            width - 2 * pad, field_h);
        y += field_h + pad;
        set(kSelLabel, kRoot, G_STRING, NONE, text("Selection:"), pad, y, 10 * cw, ch);
        y += ch + 2;
        set(kSelField, kRoot, G_BOXTEXT, SELECTABLE, reinterpret_cast<intptr_t>(&fields[1]), pad, y,
            width - 2 * pad, field_h);
        y += field_h + pad + 4;
        set(kList, kRoot, G_BOX, NONE, 0x00011100, pad, y, list_w, list_h);
        for (int r = 0; r < kRows; ++r)
            set(kFirstRow + r, kList, G_STRING, SELECTABLE, text(""), 1 + mark_gap, 1 + r * ch,
                kListCols * cw, ch);
        int bar_x = pad + list_w - 1;
        set(kUp, kRoot, G_BOXCHAR, TOUCHEXIT, 0x18011100, bar_x, y, arrow, arrow);
        set(kTrack, kRoot, G_BOX, TOUCHEXIT, 0x00011111, bar_x, y + arrow - 1, arrow,
            list_h - 2 * arrow + 2);
        set(kSlider, kTrack, G_BOX, NONE, 0x00011101, 0, 0, arrow, arrow);
        set(kDown, kRoot, G_BOXCHAR, TOUCHEXIT, 0x19011100, bar_x, y + list_h - arrow, arrow,
            arrow);
        int bx = width - pad - button_w - cw;
        set(kOk, kRoot, G_BUTTON, SELECTABLE | EXIT | DEFAULT, text("OK"), bx, y + 2 * ch, button_w,
            button_h);
        set(kCancel, kRoot, G_BUTTON, SELECTABLE | EXIT, text("Cancel"), bx,
            y + 2 * ch + 2 * button_h, button_w, button_h);
        y += list_h + pad;
        set(kMessage, kRoot, G_STRING, NONE, text(""), pad, y, width - 2 * pad, ch);
        y += ch + pad;
        tree = b.take();
        tree[kRoot].ob_height = static_cast<int16_t>(y);
    }

    // The end of a text that fits the field; the cut shows at the left.
    std::string fitted(const std::string& s) const {
        std::size_t n = static_cast<std::size_t>(std::max(field_chars - 1, 1));
        if (s.size() <= n) return s;
        return kMore + s.substr(s.size() - (n - 1));
    }
};

// ------------------------------------------------------------------------
// 3. The selector's state

std::string working_dir() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return "/";
    return buf;
}

std::string reason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "That folder does not exist.";
        case EACCES:
        case EPERM: return "That folder may not be read.";
        default: return std::string("That folder cannot be read: ") + std::strerror(error);
    }
}

// The folder part of a directory line: up to its last '\' or ':'.
std::size_t folder_part(const std::string& line) {
    std::size_t cut = line.find_last_of("\\:");
    return cut == std::string::npos ? 0 : cut + 1;
}

class Selector {
public:
    Selector(const std::string& dir_line, const std::string& name)
        : cwd_(working_dir()), dir_line_(dir_line), selection_(name) {
        apply_dir_line();
    }

    // Runs until OK (true) or Cancel/quit (false).
    bool run();

    const std::string& dir_line() const { return dir_line_; }
    const std::string& selection() const { return selection_; }
    GRect area() const { return area_; }
    void centre() {
        int16_t x, y, w, h;
        form_center(ui_.tree.data(), &x, &y, &w, &h);
        area_ = intersect(GRect{x, y, w, h}, screen_rect());
    }

private:
    enum class Focus { Dir, Selection };
    struct Shown {
        std::string name;
        bool folder = false;
        bool parent = false;  // the ".." entry
    };

    void apply_dir_line();
    bool walk_to(const Place& p, bool show_failure);
    void set_listing(const Place& p, Listing&& l);
    void press_row(int row, const ModalInput::Input& in);
    bool choose_ok();
    void scroll(int by);
    void key(uint16_t key, bool& done, bool& ok);
    bool press_button(int obj, ModalInput& input);

public:
    void draw();
    std::vector<ScriptTarget> targets();

private:
    void refresh_tree();

    Layout ui_;
    GRect area_;
    std::string cwd_;
    Place place_;
    bool listable_ = false;
    std::string dir_line_, selection_, message_;
    std::vector<Shown> shown_;
    int top_ = 0, chosen_ = -1;
    Focus focus_ = Focus::Selection;
    // The press that walked into a folder: a quick second press there is
    // the rest of a double click, not a click in the new list.
    host::InputEvent walk_press_{};
    bool walked_ = false;
    int last_file_ = -1;  // the file entry the last press chose
};

void Selector::apply_dir_line() {
    ParsedLine parsed = parse_dir_line(dir_line_, cwd_);
    if (!parsed.error.empty()) {
        place_ = parsed.place;
        listable_ = false;
        shown_.clear();
        top_ = 0;
        chosen_ = -1;
        message_ = parsed.error;
        return;
    }
    if (!has_wildcard(parsed.place.pattern)) {
        // A file named in the directory line is a selection: the line keeps
        // a wildcard, so that the folder part is what comes before it.
        selection_ = parsed.place.pattern;
        parsed.place.pattern = "*.*";
    }
    if (walk_to(parsed.place, true)) return;
    // Too long to be written back: nothing shown yet falls back to the
    // working directory; otherwise the selector stays where it is.
    if (!listable_) walk_to(Place{'C', cwd_, "*.*"}, true);
}

bool Selector::walk_to(const Place& p, bool show_failure) {
    std::optional<std::string> line = format_dir_line(p, cwd_);
    if (!line || line->size() > kBufferChars) {
        message_ = "That folder's path is too long for the selector.";
        return false;
    }
    Listing l = list_folder(p.host_dir, p.pattern);
    if (l.error != 0) {
        message_ = reason(l.error);
        if (!show_failure) return false;
        l.entries.clear();
    } else {
        message_.clear();
    }
    place_ = p;
    dir_line_ = *line;
    set_listing(p, std::move(l));
    return true;
}

void Selector::set_listing(const Place& p, Listing&& l) {
    listable_ = true;
    shown_.clear();
    if (p.host_dir != "/") shown_.push_back({"..", true, true});
    for (Entry& e : l.entries) shown_.push_back({std::move(e.name), e.folder, false});
    if (l.truncated && message_.empty()) message_ = "Only the first names are shown.";
    top_ = 0;
    chosen_ = -1;
    last_file_ = -1;
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (!shown_[i].folder && shown_[i].name == selection_) chosen_ = static_cast<int>(i);
}

void Selector::scroll(int by) {
    int most = std::max(0, static_cast<int>(shown_.size()) - kRows);
    top_ = std::clamp(top_ + by, 0, most);
}

bool Selector::choose_ok() {
    // A directory line typed but not yet read is read first.
    std::optional<std::string> current = format_dir_line(place_, cwd_);
    if (!current || *current != dir_line_) {
        apply_dir_line();
        return false;
    }
    if (has_wildcard(selection_)) {
        Place p = place_;
        p.pattern = selection_;
        selection_.clear();
        walk_to(p, true);
        return false;
    }
    if (folder_part(dir_line_) + selection_.size() > kBufferChars) {
        message_ = "Folder and name together are too long.";
        return false;
    }
    return true;
}

void Selector::press_row(int row, const ModalInput::Input& in) {
    int i = top_ + row;
    if (i < 0 || i >= static_cast<int>(shown_.size())) return;
    if (walked_ && presses_make_double(walk_press_, in.event)) return;
    walked_ = false;
    const Shown& s = shown_[i];
    if (s.folder) {
        Place p = s.parent ? parent_place(place_) : child_place(place_, s.name);
        if (walk_to(p, false)) {
            walk_press_ = in.event;
            walked_ = true;
        }
        return;
    }
    if (s.name.size() > kBufferChars) {
        message_ = "That name is too long for the selector.";
        return;
    }
    selection_ = s.name;
    chosen_ = i;
    focus_ = Focus::Selection;
    message_.clear();
    last_file_ = i;
}

void Selector::key(uint16_t k, bool& done, bool& ok) {
    const char c = static_cast<char>(k & 0xFF);
    const auto u = static_cast<unsigned char>(c);
    std::string& field = focus_ == Focus::Dir ? dir_line_ : selection_;
    if (c == '\r') {
        if (focus_ == Focus::Dir) {
            apply_dir_line();
        } else if (choose_ok()) {
            done = ok = true;
        }
        return;
    }
    if (u == 0x1B) {
        field.clear();
    } else if (u == 0x08) {
        if (!field.empty()) field.pop_back();
    } else if (u == 0x09) {
        focus_ = focus_ == Focus::Dir ? Focus::Selection : Focus::Dir;
    } else if (u == 0) {
        switch (k >> 8) {
            case 0x48: scroll(-1); break;      // Up
            case 0x50: scroll(1); break;       // Down
            case 0x49: scroll(-kRows); break;  // PgUp
            case 0x51: scroll(kRows); break;   // PgDn
            default: break;
        }
    } else if (u >= 0x20 && u != 0x7F && field.size() < kBufferChars) {
        field += c;
    }
}

void Selector::refresh_tree() {
    OBJECT* t = ui_.tree.data();
    // A blank keeps the text off the field's border.
    ui_.dir_shown = " " + ui_.fitted(dir_line_);
    ui_.sel_shown = " " + ui_.fitted(selection_);
    ui_.fields[0].te_ptext = ui_.dir_shown.data();
    ui_.fields[1].te_ptext = ui_.sel_shown.data();
    ui_.fields[0].te_thickness = focus_ == Focus::Dir ? 2 : 1;
    ui_.fields[1].te_thickness = focus_ == Focus::Selection ? 2 : 1;
    for (int r = 0; r < kRows; ++r) {
        int i = top_ + r;
        std::string& text = ui_.row_text[r];
        OBJECT& o = t[kFirstRow + r];
        o.ob_state = NORMAL;
        if (i < static_cast<int>(shown_.size())) {
            const Shown& s = shown_[i];
            text = std::string(1, s.folder ? kFolderMark : ' ') + ' ' + s.name;
            if (text.size() > kListCols) text = text.substr(0, kListCols - 1) + kMore;
            if (i == chosen_) o.ob_state = SELECTED;
        } else {
            text.clear();
        }
        o.ob_spec = reinterpret_cast<intptr_t>(text.c_str());
    }
    // The slider: its size is the shown part of the list, its place the
    // first entry shown.
    OBJECT& track = t[kTrack];
    OBJECT& slider = t[kSlider];
    int total = static_cast<int>(shown_.size());
    int th = track.ob_height;
    int sh = total <= kRows ? th : std::max(char_h() / 2, th * kRows / total);
    int most = std::max(1, total - kRows);
    slider.ob_height = static_cast<int16_t>(sh);
    slider.ob_y = static_cast<int16_t>(total <= kRows ? 0 : (th - sh) * top_ / most);
    ui_.message = message_;
    t[kMessage].ob_spec = reinterpret_cast<intptr_t>(ui_.message.c_str());
}

void Selector::draw() {
    refresh_tree();
    objc_draw(ui_.tree.data(), 0, MAX_DEPTH, area_.x, area_.y, area_.w, area_.h);
    // The typing cursor: a bar after the text of the line being typed into.
    int f = focus_ == Focus::Dir ? kDirField : kSelField;
    int16_t x, y;
    objc_offset(ui_.tree.data(), static_cast<int16_t>(f), &x, &y);
    const std::string& shown = f == kDirField ? ui_.dir_shown : ui_.sel_shown;
    int cx = x + static_cast<int>(shown.size()) * char_w() + 1;
    int cy = y + (ui_.tree[f].ob_height - char_h()) / 2;
    int16_t v = vdi();
    int16_t clip[4] = {area_.x, area_.y, static_cast<int16_t>(area_.x + area_.w - 1),
                       static_cast<int16_t>(area_.y + area_.h - 1)};
    vs_clip(v, 1, clip);
    vswr_mode(v, MD_REPLACE);
    vsf_interior(v, FIS_SOLID);
    vsf_color(v, 1);
    int16_t bar[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                      static_cast<int16_t>(cx + 1), static_cast<int16_t>(cy + char_h() - 1)};
    vr_recfl(v, bar);
    vs_clip(v, 0, nullptr);
    set_script_targets(targets());
}

std::vector<ScriptTarget> Selector::targets() {
    TreeIndex index(ui_.tree.data());
    std::vector<ScriptTarget> targets;
    targets.push_back({"OK", index.rect(kOk)});
    targets.push_back({"Cancel", index.rect(kCancel)});
    for (int r = 0; r < kRows; ++r) {
        int i = top_ + r;
        if (i >= static_cast<int>(shown_.size())) break;
        targets.push_back({shown_[i].name, index.rect(kFirstRow + r)});
    }
    return targets;
}

// A press on OK or Cancel: the button shows pressed while the pointer stays
// on it; it counts when released there.
bool Selector::press_button(int obj, ModalInput& input) {
    OBJECT* t = ui_.tree.data();
    TreeIndex index(t);
    GRect r = index.rect(obj);
    bool inside = true;
    t[obj].ob_state = SELECTED;
    redraw_object(t, obj);
    while (input.button_down()) {
        ModalInput::Input in = input.next();
        if (in.what == ModalInput::What::Quit) {
            inside = false;
            break;
        }
        if (in.what != ModalInput::What::Move && in.what != ModalInput::What::Release) continue;
        bool now = r.contains(in.event.x, in.event.y);
        if (now != inside) {
            inside = now;
            t[obj].ob_state = inside ? SELECTED : NORMAL;
            redraw_object(t, obj);
        }
    }
    t[obj].ob_state = NORMAL;
    return inside;
}

bool Selector::run() {
    ModalInput input;
    OBJECT* t = ui_.tree.data();
    for (;;) {
        draw();
        ModalInput::Input in = input.next();
        if (in.what == ModalInput::What::Quit) return false;
        if (in.what == ModalInput::What::Key) {
            bool done = false, ok = false;
            key(in.event.key, done, ok);
            if (done) return ok;
            continue;
        }
        if (in.what != ModalInput::What::Press) continue;
        int obj = objc_find(t, 0, MAX_DEPTH, in.event.x, in.event.y);
        if (obj >= kFirstRow && obj < kFirstRow + kRows) {
            int before = last_file_;
            press_row(obj - kFirstRow, in);
            bool same_file = last_file_ >= 0 && last_file_ == before;
            if (in.double_click && same_file && choose_ok()) {
                // The release of the second press belongs to the selector.
                while (input.button_down())
                    if (input.next().what == ModalInput::What::Quit) break;
                return true;
            }
            continue;
        }
        walked_ = false;
        switch (obj) {
            case kUp: scroll(-1); break;
            case kDown: scroll(1); break;
            case kTrack:
            case kSlider: {
                int16_t sx, sy;
                objc_offset(t, kSlider, &sx, &sy);
                scroll(in.event.y < sy ? -kRows : kRows);
                break;
            }
            case kDirField: focus_ = Focus::Dir; break;
            case kSelField: focus_ = Focus::Selection; break;
            case kOk:
                if (press_button(kOk, input) && choose_ok()) return true;
                break;
            case kCancel:
                if (press_button(kCancel, input)) return false;
                break;
            default: break;
        }
    }
}

// Reads one of the caller's 80-byte buffers: its text up to the NUL, never
// more than 79 characters.
std::string read_buffer(const char* b) { return std::string(b, strnlen(b, kBufferChars)); }

void write_buffer(char* b, const std::string& s) {
    std::size_t n = std::min(s.size(), kBufferChars);
    std::memcpy(b, s.data(), n);
    b[n] = '\0';
}

}  // namespace

std::vector<ScriptTarget> fsel_preview(const char* path, const char* name) {
    Selector s(path != nullptr ? read_buffer(path) : "", name != nullptr ? read_buffer(name) : "");
    s.centre();
    s.draw();
    set_script_targets({});
    return s.targets();
}

}  // namespace host::aes::fsel

// ------------------------------------------------------------------------
// 4. fsel_input

int16_t fsel_input(char* path, char* name, int16_t* button) {
    using namespace host::aes;
    using namespace host::aes::fsel;
    if (path == nullptr || name == nullptr || button == nullptr) return 0;
    std::string dir = read_buffer(path);
    if (host::trace_on()) host::trace_text("fsel_input", {}, dir);
    if (dir.find_first_not_of(' ') == std::string::npos) return 0;

    Selector s(dir, read_buffer(name));
    const int16_t saved_shape = pointer_shape();
    set_pointer_shape(ARROW);
    s.centre();
    push_overlay(s.area());
    bool ok = s.run();
    set_script_targets({});
    pop_overlay();
    redraw_area(s.area());
    set_pointer_shape(saved_shape);

    // The directory line always carries a drive letter.
    std::string line = s.dir_line();
    if (line.size() < 2 || line[1] != ':') line = "C:" + line;
    write_buffer(path, line);
    write_buffer(name, s.selection());
    *button = ok ? 1 : 0;
    if (host::trace_on())
        host::trace_text("fsel_input_result", {*button}, line + "|" + s.selection());
    return 1;
}
