// Alert strings read into lines and buttons, and alerts shown and answered.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/alert_parse.h"
#include "host/aes/internal.h"
#include "host/aes/object_tree.h"
#include "host/display/display.h"
#include "host/trace.h"
#include "tests/aes_forms/screen_probe.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"

namespace {

using host::aes::AlertSpec;
using host::aes::parse_alert;
using Strings = std::vector<std::string>;

// Five characters over what one line and one button may hold, so the row built from them shows the
// cut: 45 becomes 40 and 25 becomes 20.
const std::string k45(45, 'x');
const std::string k25(25, 'y');

TEST(AlertParse, ReadsWellFormedAndClampsMalformedStrings) {
    struct Row {
        const char* text;
        int icon;
        Strings lines;
        Strings buttons;
    };
    // This string and the next stay in named variables because the rows keep their c_str()
    // pointers until the loop is done.
    const std::string long_line = "[1][" + k45 + "][" + k25 + "]";
    // Seven lines and four buttons, of which the first five and the first three are kept and the
    // rest dropped.
    const std::string many = "[2][1|2|3|4|5|6|7][a|b|c|d]";
    // In the doubled-character row, || and ]] stand for one literal character, so a||b|c]]d splits
    // at the single bar into "a|b" and "c]d". Text without any buttons, or with an empty button
    // part, gets one OK button.
    const Row rows[] = {
        {"[1][One line][OK]", 1, {"One line"}, {"OK"}},
        {"[3] [Fatal Error !|Vexa.rsc|File Not Found] [ Abort ]",
         3,
         {"Fatal Error !", "Vexa.rsc", "File Not Found"},
         {" Abort "}},
        {"[2][Go on?][Yes|No|Maybe]", 2, {"Go on?"}, {"Yes", "No", "Maybe"}},
        {"[0][a||b|c]]d][x||y]", 0, {"a|b", "c]d"}, {"x|y"}},
        {many.c_str(), 2, {"1", "2", "3", "4", "5"}, {"a", "b", "c"}},
        {long_line.c_str(), 1, {std::string(40, 'x')}, {std::string(20, 'y')}},
        {"[9][odd icon][OK]", 0, {"odd icon"}, {"OK"}},
        {"[][no icon][OK]", 0, {"no icon"}, {"OK"}},
        {"[Lines only][Yes]", 0, {"Lines only"}, {"Yes"}},
        {"[1][no buttons]", 1, {"no buttons"}, {"OK"}},
        {"[1][empty buttons][]", 1, {"empty buttons"}, {"OK"}},
        {"[1][unterminated", 1, {"unterminated"}, {"OK"}},
        {"[1][a][b|", 1, {"a"}, {"b", ""}},
        {"[1][a][B] trailing [junk]", 1, {"a"}, {"B"}},
        {"plain words", 0, {"plain words"}, {"OK"}},
        {"", 0, {}, {"OK"}},
        {nullptr, 0, {}, {"OK"}},
        {"[", 0, {}, {"OK"}},
        {"]]]|||[[[", 0, {"]]]|||[[["}, {"OK"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        AlertSpec s = parse_alert(row.text);
        EXPECT_EQ(s.icon, row.icon);
        EXPECT_EQ(s.lines, row.lines);
        EXPECT_EQ(s.buttons, row.buttons);
    }
}

TEST(AlertParse, PlainTextIsCutIntoLinesOfTheAlertsWidth) {
    std::string text(130, 'z');
    AlertSpec s = parse_alert(text.c_str());
    // 130 characters make three full lines of 40 and a rest of 10. The size is asserted because
    // the next lines index up to lines[3].
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_EQ(s.lines[0].size(), 40u);
    EXPECT_EQ(s.lines[3].size(), 10u);
}

TEST(AlertParse, AnyBytesGiveSomethingShowable) {
    // The fixed seed repeats the same 3000 strings in each run, so a failing one can be found
    // again from its trace.
    std::mt19937 rng(1234);
    // Mostly characters that steer the parser, plus blanks, a tab, a byte above 0x7F and the digit
    // 9, which is no valid icon and must come back as 0.
    const std::string alphabet = "[]|  ab1239\t\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(s);
        AlertSpec a = parse_alert(s.c_str());
        EXPECT_GE(a.icon, 0);
        EXPECT_LE(a.icon, 3);
        EXPECT_LE(a.lines.size(), static_cast<std::size_t>(host::aes::kAlertMaxLines));
        for (const std::string& l : a.lines) EXPECT_LE(l.size(), host::aes::kAlertLineChars);
        EXPECT_GE(a.buttons.size(), 1u);
        EXPECT_LE(a.buttons.size(), static_cast<std::size_t>(host::aes::kAlertMaxButtons));
        for (const std::string& b : a.buttons) EXPECT_LE(b.size(), host::aes::kAlertButtonChars);
    }
    // A string with no end within the limit is read no further.
    std::string huge(5000, '[');
    EXPECT_GE(parse_alert(huge.c_str()).buttons.size(), 1u);
}

class Alert : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }
    // The trace is emptied so that drawn() cannot find text left there by an earlier test.
    void SetUp() override {
        host::aes::forget_presses();
        host::trace_clear();
    }
    void TearDown() override { host::events().clear(); }
    // Queues a click on the middle of a button. It has to come before form_alert, which takes its
    // input from the queue while it runs.
    static void click(const host::aes::GRect& r) {
        vexa_test::push_click(static_cast<int16_t>(r.x + r.w / 2),
                              static_cast<int16_t>(r.y + r.h / 2));
    }
    // Whether the text was drawn with v_gtext since the test began.
    static bool drawn(const std::string& text) {
        // rfind with position 0 tests for a line that begins with v_gtext. The quotes around the
        // text make it match the whole string drawn, so "Yes" is not found inside a longer one.
        for (const std::string& line : host::trace_lines())
            if (line.rfind("v_gtext", 0) == 0 && line.find("\"" + text + "\"") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Alert, AnsweredByMouse) {
    const char* text = "[2][Send it again?][Yes|No|Stop]";
    // The places are worked out from the same string and default that form_alert gets below. The
    // vector counts from 0 and the answer from 1, so a click on buttons[1] answers 2.
    std::vector<host::aes::GRect> buttons = host::aes::alert_button_rects(text, 1);
    ASSERT_EQ(buttons.size(), 3u);
    click(buttons[1]);
    EXPECT_EQ(form_alert(1, text), 2);
    EXPECT_TRUE(drawn("Send it again?"));
    EXPECT_TRUE(drawn("Yes"));
    EXPECT_TRUE(drawn("Stop"));

    click(buttons[2]);
    EXPECT_EQ(form_alert(1, text), 3);
}

TEST_F(Alert, ReturnChoosesTheDefaultOnly) {
    const char* text = "[1][Note][One|Two]";
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(form_alert(2, text), 2);

    // No default (0, or one past the buttons): Return does nothing.
    for (int16_t def : {0, 3}) {
        SCOPED_TRACE(def);
        std::vector<host::aes::GRect> buttons = host::aes::alert_button_rects(text, def);
        // Return goes in ahead of the click. If it chose anything, the alert would end there; the
        // click on the first button then gives the answer 1.
        vexa_test::push_key(0x1C0D);
        click(buttons[0]);
        EXPECT_EQ(form_alert(def, text), 1);
    }
}

TEST_F(Alert, MalformedStringsStillShowAndAnswer) {
    // The cast gives the null entry the same type as the literals, which the braced list needs to
    // deduce its element type. An alert without buttons of its own still has OK, so Return on
    // default 1 answers 1 in these cases.
    for (const char* text : {static_cast<const char*>(nullptr), "", "[3][no buttons]", "[[[[",
                             "[1][a|b|c|d|e|f|g|h][1|2|3|4|5]"}) {
        SCOPED_TRACE(text != nullptr ? text : "(null)");
        vexa_test::push_key(0x1C0D);
        EXPECT_EQ(form_alert(1, text), 1);
    }
}

TEST_F(Alert, RestoresTheScreenAndThePointer) {
    const char* text = "[3][Stop here][OK]";
    std::vector<host::aes::GRect> buttons = host::aes::alert_button_rects(text, 1);
    host::aes::GRect screen = host::aes::screen_rect();
    // Redrawing first puts the screen in a known state, which the grab keeps for comparison after
    // the alert has gone.
    host::aes::redraw_area(screen);
    const std::string before = aes_forms_test::grab(screen);
    host::aes::set_pointer_shape(BUSYBEE);
    click(buttons[0]);
    EXPECT_EQ(form_alert(1, text), 1);
    EXPECT_EQ(aes_forms_test::grab(screen), before);
    EXPECT_EQ(host::aes::pointer_shape(), BUSYBEE);
    // The pointer shape outlives the test, so it is put back for those that follow.
    host::aes::set_pointer_shape(ARROW);
}

}  // namespace
