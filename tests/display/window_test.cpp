// The SDL window on SDL's dummy video driver: what it shows, and how SDL's
// events become input events (pushed as SDL would queue them).
#include <SDL2/SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/display/display_test_hooks.h"
#include "host/vdi/framebuffer.h"
#include "tests/display/display_support.h"

namespace {

using display_support::DisplayTest;
using host::InputEvent;
using Kind = host::InputEvent::Kind;

// Fixture for the tests that open a real SDL window. SetUp only picks the driver; each test calls
// open() itself, so it can draw on the screen first or choose its own zoom, script and full-screen
// mode. Tests then push SDL events, pump, and compare what take_events() drains.
class WindowTest : public DisplayTest {
protected:
    // The driver must be named before open() runs, since SDL reads SDL_VIDEODRIVER when its video
    // part starts. The last argument of setenv, 1, overrides a value from the user's environment,
    // so no window appears on a real desktop.
    void SetUp() override {
        DisplayTest::SetUp();
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    // Starts the display and then the script, in that order. With an empty script text no file is
    // written and config.script keeps its default.
    void open(int scale, const std::string& script = "", bool fullscreen = false) {
        host::Config config;
        config.headless = false;
        config.scale = scale;
        config.fullscreen = fullscreen;
        if (!script.empty()) config.script = write_file("script.txt", script);
        host::display_init(config);
        host::display_start_script();
    }

    // Drains the input queue, so a later call sees only what came after this one. Tests also call
    // it just to throw events away.
    std::vector<InputEvent> take_events() {
        std::vector<InputEvent> got;
        while (!host::events().empty()) got.push_back(host::events().pop());
        return got;
    }
};

// Sets two pixels of every five along a row, and shifts the pattern with the row and the seed, so
// a shifted or wrongly zoomed picture does not match by chance. With seed 0, row 0 has x = 0 and 3
// set (0 and 21 % 5 = 1) and 1, 2 and 4 clear (2, 4 and 3). mark_dirty takes inclusive corners,
// hence the - 1.
void draw_pattern(int seed) {
    host::Framebuffer& fb = host::screen();
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) fb.set_pixel(x, y, ((x * 7 + y * 3 + seed) % 5) < 2);
    fb.mark_dirty(0, 0, fb.width() - 1, fb.height() - 1);
}

// Every window pixel shows its screen pixel, zoomed; returns the mismatches.
int mismatches(int scale) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    // The negative results keep "no pixels" (-1) and "wrong window size" (-2) apart from a count
    // of wrong pixels. Callers expect exactly 0, so both fail the test.
    if (!host::display_test::window_pixels(argb, w, h)) return -1;
    const host::Framebuffer& fb = host::screen();
    if (w != fb.width() * scale || h != fb.height() * scale) return -2;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A set pixel is black and a clear one white. The alpha byte is forced to FF on the
            // window's side below, so its value there does not matter.
            uint32_t want = fb.pixel(x / scale, y / scale) ? 0xFF000000u : 0xFFFFFFFFu;
            wrong += (argb[static_cast<std::size_t>(y) * w + x] | 0xFF000000u) != want;
        }
    }
    return wrong;
}

TEST_F(WindowTest, ShowsTheScreenZoomedAndFollowsEachChange) {
    draw_pattern(0);
    open(3);
    EXPECT_EQ(mismatches(3), 0);
    // A small change: only its region is sent; the rest must stay as shown.
    host::Framebuffer& fb = host::screen();
    // Inverts ten pixels of one row, x = 10 to 19, so each of them must change in the window. The
    // check that follows compares the whole window and so also catches damage outside the dirty
    // region; no pump comes between.
    for (int x = 10; x < 20; ++x) fb.set_pixel(x, 7, !fb.pixel(x, 7));
    fb.mark_dirty(10, 7, 19, 7);
    EXPECT_EQ(mismatches(3), 0);
    draw_pattern(2);
    host::display_pump();
    EXPECT_EQ(mismatches(3), 0);
}

// One SDL event to push. key and mod count only for key events and text only for SDL_TEXTINPUT, so
// the table fills the other fields with placeholders.
struct SdlStroke {
    Uint32 type;  // SDL_KEYDOWN, SDL_KEYUP or SDL_TEXTINPUT
    SDL_Scancode key;
    Uint16 mod;
    const char* text;
};

struct WindowKeyCase {
    const char* what;
    std::vector<SdlStroke> strokes;
    // Expected key words in order: scan code in the high byte, code page 437 character in the low
    // byte. 0x1E61 is the A key (1E) with 'a' (61). Empty means the strokes give no key at all.
    std::vector<uint16_t> words;
    // Shift state at the press, not after the releases: left Shift is 2, Ctrl 4, Alt 8. It stays 0
    // where no word is expected.
    uint16_t kstate;  // of the last word
};

// Queues one stroke. SDL_zero clears the whole event union, so fields not set here are 0. The
// ASSERT leaves only this helper: a failed push marks the test as failed, but the caller goes on
// with its next stroke.
void push_stroke(const SdlStroke& s) {
    SDL_Event e;
    SDL_zero(e);
    e.type = s.type;
    if (s.type == SDL_TEXTINPUT) {
        // text.text is an array inside the event, so sizeof gives its full size, and a longer text
        // would be cut to fit with its final NUL.
        SDL_strlcpy(e.text.text, s.text, sizeof e.text.text);
    } else {
        e.key.state = s.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = s.key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(s.key);
        e.key.keysym.mod = s.mod;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

const Uint32 DOWN = SDL_KEYDOWN, UP = SDL_KEYUP, TEXT = SDL_TEXTINPUT;

// Each row shows one rule for pairing key presses with text. A press and the text after it make
// one word. Alt drops the character (0x2D00) but AltGr keeps it (0x1040). Text with no press gets
// the scan code of a key that types it, as 'b' gives 0x3062, or 0 where there is none, as é gives
// 0x0082. A key without text, such as Up, must not swallow the text that follows: 0x4800, then
// 0x2E63.
const WindowKeyCase window_key_cases[] = {
    {"a key with its text is one key word",
     {{DOWN, SDL_SCANCODE_A, 0, ""}, {TEXT, {}, 0, "a"}},
     {0x1E61},
     0},
    {"Shift+a",
     {{DOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, ""},
      {DOWN, SDL_SCANCODE_A, KMOD_LSHIFT, ""},
      {TEXT, {}, 0, "A"},
      {UP, SDL_SCANCODE_A, KMOD_LSHIFT, ""},
      {UP, SDL_SCANCODE_LSHIFT, 0, ""}},
     {0x1E41},
     2},
    {"Alt+x with the text X11 sends along",
     {{DOWN, SDL_SCANCODE_X, KMOD_LALT, ""}, {TEXT, {}, 0, "x"}},
     {0x2D00},
     8},
    {"AltGr+q gives the layout's @",
     {{DOWN, SDL_SCANCODE_Q, KMOD_MODE, ""}, {TEXT, {}, 0, "@"}},
     {0x1040},
     0},
    {"Ctrl+Z comes without text",
     {{DOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL, ""},
      {DOWN, SDL_SCANCODE_Z, KMOD_LCTRL, ""},
      {UP, SDL_SCANCODE_Z, KMOD_LCTRL, ""},
      {UP, SDL_SCANCODE_LCTRL, 0, ""}},
     {0x2C1A},
     4},
    {"Return", {{DOWN, SDL_SCANCODE_RETURN, 0, ""}}, {0x1C0D}, 0},
    {"a text without a key (an input method)", {{TEXT, {}, 0, "\xC3\xA9"}}, {0x0082}, 0},
    {"a composed text of two characters",
     {{DOWN, SDL_SCANCODE_E, 0, ""}, {TEXT, {}, 0, "e\xCC\x81"}},
     {0x1265},
     0},  // the combining accent is not in code page 437: dropped
    {"a character outside code page 437",
     {{DOWN, SDL_SCANCODE_E, KMOD_MODE, ""}, {TEXT, {}, 0, "\xE2\x82\xAC"}},
     {},
     0},
    {"Alt 0 2 6 on the keypad",
     {{DOWN, SDL_SCANCODE_LALT, KMOD_LALT, ""},
      {DOWN, SDL_SCANCODE_KP_0, KMOD_LALT, ""},
      {DOWN, SDL_SCANCODE_KP_2, KMOD_LALT, ""},
      {DOWN, SDL_SCANCODE_KP_6, KMOD_LALT, ""},
      {UP, SDL_SCANCODE_LALT, KMOD_LALT, ""}},  // mod not yet cleared
     {0x001A},
     0},
    {"a key after a text of its own keeps both apart",
     {{TEXT, {}, 0, "b"}, {DOWN, SDL_SCANCODE_UP, 0, ""}, {TEXT, {}, 0, "c"}},
     {0x3062, 0x4800, 0x2E63},
     0},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time beside the one WindowTest already has.
class WindowKeyTest : public WindowTest, public testing::WithParamInterface<WindowKeyCase> {};

// All strokes are queued before the single pump, so the pump must match each press with its text
// within one pass over SDL's queue.
TEST_P(WindowKeyTest, GivesOneKeyWordPerPress) {
    const WindowKeyCase& c = GetParam();
    open(2);
    for (const SdlStroke& s : c.strokes) push_stroke(s);
    host::display_pump();
    std::vector<uint16_t> words;
    uint16_t kstate = 0;
    // The last word's kstate wins. If no event comes, words stays empty and kstate 0, which is
    // what the row for a character outside the code page expects.
    for (const InputEvent& e : take_events()) {
        ASSERT_EQ(e.kind, Kind::Key) << c.what;
        words.push_back(e.key);
        kstate = e.kstate;
    }
    EXPECT_EQ(words, c.words) << c.what;
    EXPECT_EQ(kstate, c.kstate) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Strokes, WindowKeyTest, testing::ValuesIn(window_key_cases));

// x and y are window pixels, before any zoom is taken out; state is SDL's mask of the buttons held
// during the move.
void push_motion(int x, int y, Uint32 state) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    SDL_PushEvent(&e);
}

void push_button(int x, int y, Uint8 button, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST_F(WindowTest, MouseEventsComeInScreenPixels) {
    open(2);
    push_motion(21, 11, 0);
    push_motion(20, 10, 0);  // the same screen pixel: nothing new
    push_button(21, 11, SDL_BUTTON_LEFT, true);
    push_button(21, 11, SDL_BUTTON_MIDDLE, true);  // GEM has two buttons
    push_button(30, 12, SDL_BUTTON_RIGHT, true);
    push_button(30, 12, SDL_BUTTON_LEFT, false);
    push_motion(500, 500, SDL_BUTTON_RMASK);  // outside: the nearest screen pixel
    host::display_pump();
    // Seven pushes give five events: the second move and the middle button add none. Positions are
    // window pixels divided by the zoom of 2, so 21, 11 becomes 10, 5. In buttons, bit 0 is left
    // and bit 1 right: left down 1, both 3, left released 2. The move to 500, 500 is clamped to
    // the last pixel, 63, 31.
    struct {
        int16_t x, y;
        uint16_t buttons;
    } want[] = {{10, 5, 0}, {10, 5, 1}, {15, 6, 3}, {15, 6, 2}, {63, 31, 2}};
    std::vector<InputEvent> got = take_events();
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, Kind::Mouse) << i;
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].buttons, want[i].buttons) << i;
    }
}

// The one SDL window there is.
SDL_Window* the_sdl_window() {
    // SDL2 has no call that lists its windows, so the IDs are tried from 1 up; SDL_GetWindowFromID
    // gives null for an ID not in use. The result is null if no window is open.
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// Made larger, the window shows the screen at the largest whole zoom that
// fits, centred on grey, and the pointer maps back through the same zoom.
TEST_F(WindowTest, AResizedWindowZoomsTheScreenCentredAndMapsThePointerBack) {
    draw_pattern(1);
    open(2);
    SDL_Window* window = the_sdl_window();
    ASSERT_NE(window, nullptr);
    // 64 x 32 at 3 is 192 x 96: 21 and 11 pixels to spare, 10 and 5 before.
    SDL_SetWindowSize(window, 213, 107);
    host::display_pump();
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(host::display_test::window_pixels(argb, w, h));
    ASSERT_EQ(w, 213);
    ASSERT_EQ(h, 107);
    const host::Framebuffer& fb = host::screen();
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sx = x - 10, sy = y - 5;
            // Tested before the divisions below: -1 / 3 is 0 in C++, so without it the two columns
            // just left of the picture would count as screen column 0.
            bool inside = sx >= 0 && sy >= 0 && sx < 192 && sy < 96;
            uint32_t want = !inside ? 0x808080u : fb.pixel(sx / 3, sy / 3) ? 0x000000u : 0xFFFFFFu;
            wrong += (argb[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Drops whatever the resize queued, so the loop below sees only events from its own moves.
    take_events();
    // Window position, then the screen pixel expected: less the border of 10 and 5, divided by 3,
    // and clamped. 72, 26 gives 62 / 3 = 20 and 21 / 3 = 7; 201, 100 is the last pixel of the
    // picture, 191 / 3 = 63 and 95 / 3 = 31. Neighbouring rows must name different screen pixels,
    // as a move within the same pixel queues no event and the ASSERT on an empty list would fail.
    struct {
        int wx, wy;
        int16_t x, y;
    } points[] = {{10, 5, 0, 0}, {13, 8, 1, 1},      {12, 7, 0, 0},  {201, 100, 63, 31},
                  {0, 0, 0, 0},  {212, 106, 63, 31}, {72, 26, 20, 7}};
    for (const auto& p : points) {
        push_motion(p.wx, p.wy, 0);
        host::display_pump();
        std::vector<InputEvent> got = take_events();
        ASSERT_FALSE(got.empty()) << p.wx << "," << p.wy;
        EXPECT_EQ(got.back().x, p.x) << p.wx << "," << p.wy;
        EXPECT_EQ(got.back().y, p.y) << p.wx << "," << p.wy;
    }
}

// --fullscreen: the window takes the whole display (the dummy driver's is
// 1024 x 768) and the screen, 64 x 32, shows at 16 times, centred.
TEST_F(WindowTest, FullScreenTakesTheDisplayAndCentresTheScreen) {
    draw_pattern(3);
    open(0, "", true);
    host::display_pump();
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(host::display_test::window_pixels(argb, w, h));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
    ASSERT_EQ(w, mode.w);
    ASSERT_EQ(h, mode.h);
    // The smaller ratio is the one that fits both ways: 1024 / 64 = 16 and 768 / 32 = 24 give 16.
    // The picture is then 1024 x 512, so x0 is 0 and y0 is 128, with grey bands only above and
    // below. Working from the reported mode keeps the test right for another display size.
    const int s = std::min(mode.w / 64, mode.h / 32);
    const int x0 = (mode.w - 64 * s) / 2, y0 = (mode.h - 32 * s) / 2;
    const host::Framebuffer& fb = host::screen();
    int wrong = 0;
    // Every third pixel in both directions is enough: at zoom 16 each screen pixel is still
    // sampled at least 25 times.
    for (int y = 0; y < h; y += 3) {
        for (int x = 0; x < w; x += 3) {
            int sx = x - x0, sy = y - y0;
            bool inside = sx >= 0 && sy >= 0 && sx < 64 * s && sy < 32 * s;
            uint32_t want = !inside ? 0x808080u : fb.pixel(sx / s, sy / s) ? 0x000000u : 0xFFFFFFu;
            wrong += (argb[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Shift+Insert pastes the clipboard: no key of its own, the text waiting
// as key words.
TEST_F(WindowTest, ShiftInsertPastesTheClipboard) {
    open(2);
    host::paste_forget();
    // Collects the waiting paste. Each true from paste_feed is taken as one key word ready in the
    // queue, and it is popped at once. The queue must be empty beforehand, or an older event would
    // be popped in its place; the take_events() calls before each use see to that.
    auto pasted = [] {
        std::vector<uint16_t> words;
        while (host::paste_feed(host::events())) words.push_back(host::events().pop().key);
        return words;
    };
    ASSERT_EQ(SDL_SetClipboardText("ab\r\nc"), 0) << SDL_GetError();
    push_stroke({DOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, ""});
    push_stroke({DOWN, SDL_SCANCODE_INSERT, KMOD_LSHIFT, ""});
    push_stroke({UP, SDL_SCANCODE_INSERT, KMOD_LSHIFT, ""});
    push_stroke({UP, SDL_SCANCODE_LSHIFT, 0, ""});
    host::display_pump();
    EXPECT_TRUE(take_events().empty());
    // Five characters give four words: CR and LF together are one Return, 0x1C0D.
    EXPECT_EQ(pasted(), (std::vector<uint16_t>{0x1E61, 0x3062, 0x1C0D, 0x2E63}));
    // Insert alone is a key like any other.
    push_stroke({DOWN, SDL_SCANCODE_INSERT, 0, ""});
    host::display_pump();
    EXPECT_EQ(take_events().size(), 1u);
    // The clipboard still holds its text, so nothing waiting here shows that Insert needs Shift to
    // paste.
    EXPECT_TRUE(pasted().empty());

    // The middle button is no GEM button: it pastes (the selection is
    // empty here; the window test under Xvfb pastes a real one).
    push_button(21, 11, SDL_BUTTON_MIDDLE, true);
    push_button(21, 11, SDL_BUTTON_MIDDLE, false);
    host::display_pump();
    // The click may report a pointer move, but no button. The clipboard is still full, so the
    // empty paste below also shows that the middle button does not take its text from there.
    for (const InputEvent& e : take_events()) EXPECT_EQ(e.buttons, 0) << "a middle click";
    EXPECT_TRUE(pasted().empty());
}

TEST_F(WindowTest, TheCloseButtonQuitsWithStatusZero) {
    open(2);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    host::display_wait(-1);
    EXPECT_TRUE(host::quit_requested());
    EXPECT_EQ(host::quit_status(), 0);
    host::display_wait(-1);  // returns at once, and queues no second Quit
    // Nothing was taken between the two waits, so the single event covers both.
    std::vector<InputEvent> got = take_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Kind::Quit);
}

TEST_F(WindowTest, HidingThePointerTakesEffectAtTheNextPump) {
    open(2);
    host::display_pump();
    // SDL_QUERY asks for the cursor's state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    host::display_set_pointer(2, false);
    host::display_set_pointer(2, true);  // hidden and shown again while drawing
    host::display_pump();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    host::display_set_pointer(0, false);
    host::display_pump();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(WindowTest, AScriptDrivesTheWindowButItsEndDoesNotQuit) {
    open(2, "key a\nclick 3 4\n");
    std::vector<InputEvent> got;
    // One wait need not bring all four events, so they are gathered over several; the limit of 20
    // rounds lets a script that stalls fail the ASSERT below instead of looping for ever.
    for (int i = 0; i < 20 && got.size() < 4; ++i) {
        host::display_wait(1000);
        for (const InputEvent& e : take_events()) got.push_back(e);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].key, 0x1E61);
    // The key gives one event and the click the other three; the last is the release, with no
    // button down.
    EXPECT_EQ(got[3].buttons, 0);
    // One more wait after the last event, so that a quit caused by the script's end would have a
    // chance to show.
    host::display_wait(10);
    EXPECT_FALSE(host::quit_requested());  // the user closes the window
}

// ---------------------------------------------------------------------------
// No display

class Unset {
public:
    explicit Unset(const char* name) : name_(name) {
        // The value is copied because the pointer from getenv may not survive the unsetenv. had_
        // tells a variable that was set but empty from one that was not set.
        if (const char* v = std::getenv(name)) saved_ = v, had_ = true;
        ::unsetenv(name);
    }
    ~Unset() {
        if (had_) ::setenv(name_, saved_.c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

// No display, or one that does not answer: one line that says which and
// names --headless, never a run on SDL's off-screen driver that nobody
// sees. Naming a driver in SDL_VIDEODRIVER is the user's choice.
TEST_F(WindowTest, WithoutADisplayOneLineNamesTheHeadlessOption) {
    struct {
        const char* driver;   // nullptr: unset
        const char* display;  // DISPLAY, nullptr: unset
        const char* wayland;  // WAYLAND_DISPLAY, nullptr: unset
        // A part of the message, looked up with find, so a beginning such as "vexa-no" is enough.
        const char* says;
    } cases[] = {
        {nullptr, nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {"x11", nullptr, nullptr, "DISPLAY is not set"},
        {"no-such-driver", nullptr, nullptr, "cannot open a window"},
        // A display number no X server has, a socket no compositor made.
        {nullptr, ":65000", nullptr, "cannot reach the X display :65000"},
        {nullptr, nullptr, "vexa-no-such-wayland", "cannot reach the Wayland display vexa-no"},
        {nullptr, ":65000", "vexa-no-such-wayland",
         "the X display :65000 or the Wayland display vexa-no-such-wayland"},
    };
    // Saved before the loop changes them and restored when the test body ends, also on an
    // exception, and so before TearDown. For SDL_VIDEODRIVER the saved value is the "dummy" from
    // SetUp.
    Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    auto put = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // All three are set or unset for every case, so nothing carries over from the case before.
        put("SDL_VIDEODRIVER", c.driver);
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        host::Config config;
        config.headless = false;
        try {
            host::display_init(config);
            // Reached only if no exception came; the driver's name tells which one SDL fell back
            // on.
            ADD_FAILURE() << "a window opened on " << SDL_GetCurrentVideoDriver();
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            EXPECT_NE(what.find("--headless"), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
        // Runs after a failed start too, so each case begins its own display_init after a
        // shutdown.
        host::display_shutdown();
    }
}

}  // namespace
