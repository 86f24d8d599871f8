// The settings dialogs on the real headless host, answered with clicks.
#include "dialogs/settings.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <optional>

#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/driver.h"
#include "host/bios/ports.h"
#include "host/host.h"
#include "host/trace.h"
#include "tests/bios/peer.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"

namespace {

OBJECT* tree_of(int16_t index) {
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, index, &tree);
    return tree;
}

// Where the dialog's objects will be once run_dialog centres it.
void centre(OBJECT* tree) {
    int16_t x, y, w, h;
    form_center(tree, &x, &y, &w, &h);
}

bool any_selected(OBJECT* tree) {
    for (int16_t i = 0;; ++i) {
        if (tree[i].ob_state & SELECTED) return true;
        if (tree[i].ob_flags & LASTOB) return false;
    }
}

class Settings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_app(); }
};

// Every button of the port dialog, as the line to the far end of COM1 is
// set once OK is pressed.
TEST_F(Settings, EveryPortChoiceReachesTheLine) {
    vexa_test::Peer far_end = vexa_test::Peer::make_pty();
    ASSERT_GE(far_end.fd(), 0);
    host::Config config = vexa_test::headless_config();
    config.com[0] = {host::PortSpec::Kind::Device, far_end.slave_path()};
    host::bios_shutdown();
    host::bios_init(config);
    struct Case {
        int16_t speed, parity, data, stop;
        speed_t baud;
        tcflag_t parity_bits, size, stop_bits;
    };
    const Case cases[] = {
        {15, PORT_PARITY_NONE, PORT_DATA_8, PORT_STOP_1, B110, 0, CS8, 0},
        {16, PORT_PARITY_EVEN, PORT_DATA_7, PORT_STOP_2, B150, PARENB, CS7, CSTOPB},
        {17, PORT_PARITY_ODD, PORT_DATA_8, PORT_STOP_1, B300, PARENB | PARODD, CS8, 0},
        {18, PORT_PARITY_NONE, PORT_DATA_7, PORT_STOP_2, B600, 0, CS7, CSTOPB},
        {19, PORT_PARITY_EVEN, PORT_DATA_8, PORT_STOP_1, B1200, PARENB, CS8, 0},
        {20, PORT_PARITY_ODD, PORT_DATA_7, PORT_STOP_1, B2400, PARENB | PARODD, CS7, 0},
        {21, PORT_PARITY_NONE, PORT_DATA_8, PORT_STOP_2, B4800, 0, CS8, CSTOPB},
        {PORT_SPEED_9600, PORT_PARITY_NONE, PORT_DATA_8, PORT_STOP_1, B9600, 0, CS8, 0},
    };
    OBJECT* tree = tree_of(TREE_PORT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        centre(tree);
        for (int16_t button : {c.speed, c.parity, c.data, c.stop, PORT_COM1, PORT_OK})
            vexa_test::push_click_object(tree, button);
        ASSERT_EQ(port_dialog(), 1);
        // The far end sees the speed and the stop bits; a pseudo-terminal
        // keeps no parity or character size, so those are read from the
        // settings the device was given.
        termios seen;
        ASSERT_EQ(tcgetattr(far_end.fd(), &seen), 0);
        EXPECT_EQ(cfgetospeed(&seen), c.baud);
        EXPECT_EQ(seen.c_cflag & CSTOPB, c.stop_bits);
        const std::optional<termios> applied = host::bios_applied_termios(0);
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(cfgetospeed(&*applied), c.baud);
        EXPECT_EQ(applied->c_cflag & (PARENB | PARODD), c.parity_bits);
        EXPECT_EQ(applied->c_cflag & CSIZE, c.size);
    }
    // The last case is the start: 9600 baud, no parity, 8 data bits, 1 stop bit.
    host::bios_shutdown();
    host::bios_init(vexa_test::headless_config());
}

TEST_F(Settings, PortDialogOkWithoutChangesInitialisesWithE3) {
    vexa_test::push_key(0x1C0D);  // Return: OK
    host::trace_clear();
    EXPECT_EQ(port_dialog(), 1);
    EXPECT_TRUE(vexa_test::trace_has("bios_serial_init 0 227")) << "0xE3 on COM1";
    EXPECT_EQ(port_settings.speed_choice, PORT_SPEED_9600);
    EXPECT_EQ(port_settings.port_number, 0);
    EXPECT_FALSE(any_selected(tree_of(TREE_PORT)));
}

TEST_F(Settings, EvenParityGivesFBAndCancelKeepsIt) {
    OBJECT* tree = tree_of(TREE_PORT);
    centre(tree);
    vexa_test::push_click_object(tree, PORT_PARITY_EVEN);
    vexa_test::push_click_object(tree, PORT_OK);
    host::trace_clear();
    EXPECT_EQ(port_dialog(), 1);
    EXPECT_TRUE(vexa_test::trace_has("bios_serial_init 0 251")) << "0xFB";
    EXPECT_EQ(port_settings.parity_choice, PORT_PARITY_EVEN);

    // Cancel after changing buttons keeps every setting and calls no init.
    centre(tree);
    vexa_test::push_click_object(tree, PORT_PARITY_ODD);
    vexa_test::push_click_object(tree, PORT_COM2);
    vexa_test::push_click_object(tree, PORT_CANCEL);
    host::trace_clear();
    EXPECT_EQ(port_dialog(), 0);
    EXPECT_FALSE(vexa_test::trace_has("bios_serial_init"));
    EXPECT_EQ(port_settings.parity_choice, PORT_PARITY_EVEN);
    EXPECT_EQ(port_settings.port_choice, PORT_COM1);
    EXPECT_EQ(port_settings.port_number, 0);
    EXPECT_FALSE(any_selected(tree));

    // Back to no parity for the other tests.
    centre(tree);
    vexa_test::push_click_object(tree, PORT_PARITY_NONE);
    vexa_test::push_click_object(tree, PORT_OK);
    EXPECT_EQ(port_dialog(), 1);
}

TEST_F(Settings, OptionsDialogOkAndCancel) {
    vexa_test::push_key(0x1C0D);
    options_dialog();
    EXPECT_EQ(link_options.newline_char, 13);
    EXPECT_EQ(link_options.add_linefeed, 1);
    EXPECT_EQ(link_options.echo_mode, 0);
    EXPECT_EQ(link_options.no_local_echo, 0);

    OBJECT* tree = tree_of(TREE_OPTIONS);
    centre(tree);
    vexa_test::push_click_object(tree, OPT_NEWLINE_LF);
    vexa_test::push_click_object(tree, OPT_ECHO_ON);
    vexa_test::push_click_object(tree, OPT_LOCAL_HIDE);
    vexa_test::push_click_object(tree, OPT_LINEFEED_NO);
    vexa_test::push_click_object(tree, OPT_OK);
    options_dialog();
    EXPECT_EQ(link_options.newline_char, 10);
    EXPECT_EQ(link_options.add_linefeed, 0);
    EXPECT_EQ(link_options.echo_mode, 1);
    EXPECT_EQ(link_options.no_local_echo, 1);

    // The echo alert's stop answer clears echo_mode only: the dialog still
    // shows echo on, and Cancel leaves echo_mode off.
    link_options.echo_mode = 0;
    centre(tree);
    vexa_test::push_click_object(tree, OPT_CANCEL);
    host::trace_clear();
    options_dialog();
    EXPECT_EQ(link_options.echo_mode, 0);
    EXPECT_EQ(link_options.echo_choice, OPT_ECHO_ON);
    EXPECT_TRUE(vexa_test::trace_has("objc_draw"));

    // OK unchanged sets it again; then restore the start values.
    vexa_test::push_key(0x1C0D);
    options_dialog();
    EXPECT_EQ(link_options.echo_mode, 1);
    centre(tree);
    vexa_test::push_click_object(tree, OPT_NEWLINE_CR);
    vexa_test::push_click_object(tree, OPT_ECHO_OFF);
    vexa_test::push_click_object(tree, OPT_LOCAL_SHOW);
    vexa_test::push_click_object(tree, OPT_LINEFEED_YES);
    vexa_test::push_click_object(tree, OPT_OK);
    options_dialog();
    EXPECT_EQ(link_options.newline_char, 13);
    EXPECT_EQ(link_options.echo_mode, 0);
    EXPECT_FALSE(any_selected(tree));
}

// Cancel forgets the buttons clicked before it: for each group, with its
// second button the stored choice, a click on the first and Cancel leave
// no button selected, and the next OK keeps the stored value.
TEST_F(Settings, OptionsCancelForgetsTheButtonsClickedBeforeIt) {
    struct Group {
        int16_t stored, clicked;
        int16_t LinkOptions::*value;
        int16_t kept;
    };
    const Group groups[] = {
        {OPT_NEWLINE_LF, OPT_NEWLINE_CR, &LinkOptions::newline_char, 10},
        {OPT_LINEFEED_NO, OPT_LINEFEED_YES, &LinkOptions::add_linefeed, 0},
        {OPT_ECHO_OFF, OPT_ECHO_ON, &LinkOptions::echo_mode, 0},
        {OPT_LOCAL_HIDE, OPT_LOCAL_SHOW, &LinkOptions::no_local_echo, 1},
    };
    OBJECT* tree = tree_of(TREE_OPTIONS);
    centre(tree);
    for (const Group& g : groups) vexa_test::push_click_object(tree, g.stored);
    vexa_test::push_click_object(tree, OPT_OK);
    options_dialog();
    for (const Group& g : groups) {
        SCOPED_TRACE(g.clicked);
        ASSERT_EQ(link_options.*g.value, g.kept);
        centre(tree);
        vexa_test::push_click_object(tree, g.clicked);
        vexa_test::push_click_object(tree, OPT_CANCEL);
        options_dialog();
        EXPECT_FALSE(any_selected(tree));
        vexa_test::push_key(0x1C0D);  // OK, nothing clicked
        options_dialog();
        EXPECT_EQ(link_options.*g.value, g.kept);
    }
    // The start values again.
    centre(tree);
    for (int16_t button : {OPT_NEWLINE_CR, OPT_LINEFEED_YES, OPT_ECHO_OFF, OPT_LOCAL_SHOW, OPT_OK})
        vexa_test::push_click_object(tree, button);
    options_dialog();
    EXPECT_EQ(link_options.newline_char, 13);
    EXPECT_EQ(link_options.add_linefeed, 1);
    EXPECT_EQ(link_options.no_local_echo, 0);
}

}  // namespace
