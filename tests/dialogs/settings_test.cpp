// The settings dialogs on the real headless host, answered with clicks.
#include "dialogs/settings.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/driver.h"
#include "host/trace.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gem_input.h"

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

TEST(RadioTables, LookupAndChoice) {
    EXPECT_EQ(radio_value(speed_table, 22), 0xE0);
    EXPECT_EQ(radio_value(speed_table, 15), 0x00);
    EXPECT_EQ(radio_value(parity_table, 24), 0x18);
    EXPECT_EQ(radio_value(parity_table, 99), 0);  // the -1 row's value
    EXPECT_EQ(radio_value(newline_table, 13), 10);
    EXPECT_EQ(radio_value(port_table, 37), 1);

    OBJECT tree[40] = {};
    tree[39].ob_flags = LASTOB;
    EXPECT_EQ(radio_choice(tree, parity_table), -1);
    tree[25].ob_state = SELECTED;
    tree[24].ob_state = SELECTED;  // table order decides: 26, 25, 24
    EXPECT_EQ(radio_choice(tree, parity_table), 25);
    EXPECT_EQ(tree[25].ob_state & SELECTED, 0);
    EXPECT_EQ(tree[24].ob_state & SELECTED, SELECTED);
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

}  // namespace
