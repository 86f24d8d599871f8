/*
 * Runs the two modal settings dialogs, turning remembered settings into selected radio buttons and
 * the user's buttons back into settings. Each dialog selects the stored choices, then hands the
 * tree to run_dialog. On OK, radio_choice finds the chosen button of each group and radio_value
 * translates it into the value the rest of the program reads. On Cancel, radio_choice is called
 * only to clear the selections, because the trees keep their state between openings.
 */
#include "dialogs/settings.h"

#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/driver.h"
#include "serial/port.h"

// Values go into the BIOS initialisation byte exactly as listed.
const RadioTable speed_table[] = {
    {15, 0x00}, {16, 0x20}, {17, 0x40}, {18, 0x60}, {19, 0x80},
    {20, 0xA0}, {21, 0xC0}, {22, 0xE0}, {-1, 0},
};
const RadioTable parity_table[] = {{26, 0x00}, {25, 0x08}, {24, 0x18}, {-1, 0}};
const RadioTable data_bits_table[] = {{28, 0x02}, {29, 0x03}, {-1, 0}};
const RadioTable stop_bits_table[] = {{31, 0x00}, {32, 0x04}, {-1, 0}};
const RadioTable port_table[] = {{36, 0}, {37, 1}, {-1, 0}};
// The values are inverted because they feed no_local_echo: the show button, 23, stores 0 and the
// hide button, 24, stores 1.
const RadioTable local_echo_table[] = {{23, 0}, {24, 1}, {-1, 0}};
const RadioTable newline_table[] = {{12, 13}, {13, 10}, {-1, 0}};
const RadioTable linefeed_table[] = {{15, 1}, {16, 0}, {-1, 0}};
const RadioTable echo_table[] = {{18, 1}, {19, 0}, {-1, 0}};

// Finding the choice also clears it, so a second call on the same group would no longer see that
// button. The search stops at the first selected row, in table order.
int16_t radio_choice(OBJECT* tree, const RadioTable* table) {
    for (const RadioTable* row = table; row->object != -1; ++row) {
        if (tree[row->object].ob_state & SELECTED) {
            deselect_object(tree, row->object);
            return row->object;
        }
    }
    return -1;
}

// The -1 row doubles as the default: a choice of -1, or an object not in the table, stops there
// and yields 0 in these tables. With newline_table, object 13 gives 10, the LF code.
int16_t radio_value(const RadioTable* table, int16_t object) {
    const RadioTable* row = table;
    while (row->object != object && row->object != -1) ++row;
    return row->value;
}

// A remembered choice of -1 (a group that had no selected button at OK)
// names no object; selecting it would write before the tree.
static void select_choice(OBJECT* tree, int16_t choice) {
    if (choice >= 0) select_object(tree, choice);
}

int16_t port_dialog() {
    int16_t result = 0;
    // Holds off other window updates while the dialog is on screen; both branches must reach the
    // matching END_UPDATE.
    wind_update(BEG_UPDATE);
    Rect small = object_rect(menu_tree, MENU_TITLE_DESK);
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_PORT, &tree);
    select_choice(tree, port_settings.speed_choice);
    select_choice(tree, port_settings.parity_choice);
    select_choice(tree, port_settings.data_bits_choice);
    select_choice(tree, port_settings.stop_bits_choice);
    select_choice(tree, port_settings.port_choice);
    if (run_dialog(tree, 0, small) == PORT_OK) {
        port_settings.speed_choice = radio_choice(tree, speed_table);
        port_settings.parity_choice = radio_choice(tree, parity_table);
        port_settings.data_bits_choice = radio_choice(tree, data_bits_table);
        port_settings.stop_bits_choice = radio_choice(tree, stop_bits_table);
        port_settings.port_choice = radio_choice(tree, port_table);
        deselect_object(tree, PORT_OK);
        // The four groups occupy separate bits, so OR joins them without overlap. The starting
        // choices 22, 26, 29 and 31 give 0xE0 | 0x00 | 0x03 | 0x00 = 0xE3.
        int16_t init_byte =
            static_cast<int16_t>(radio_value(speed_table, port_settings.speed_choice) |
                                 radio_value(parity_table, port_settings.parity_choice) |
                                 radio_value(data_bits_table, port_settings.data_bits_choice) |
                                 radio_value(stop_bits_table, port_settings.stop_bits_choice));
        port_settings.port_number = radio_value(port_table, port_settings.port_choice);
        port_init(port_settings.port_number, init_byte);
        result = 1;
    } else {
        // The results are dropped on purpose: only the deselecting matters here. Buttons left
        // selected would show beside the stored choices at the next opening.
        radio_choice(tree, speed_table);
        radio_choice(tree, parity_table);
        radio_choice(tree, data_bits_table);
        radio_choice(tree, stop_bits_table);
        radio_choice(tree, port_table);
        deselect_object(tree, PORT_CANCEL);
    }
    wind_update(END_UPDATE);
    return result;
}

void options_dialog() {
    wind_update(BEG_UPDATE);
    Rect small = object_rect(menu_tree, MENU_ACTIVE);
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_OPTIONS, &tree);
    select_choice(tree, link_options.newline_choice);
    select_choice(tree, link_options.linefeed_choice);
    select_choice(tree, link_options.echo_choice);
    select_choice(tree, link_options.local_echo_choice);
    if (run_dialog(tree, 0, small) == OPT_OK) {
        link_options.newline_choice = radio_choice(tree, newline_table);
        link_options.linefeed_choice = radio_choice(tree, linefeed_table);
        link_options.echo_choice = radio_choice(tree, echo_table);
        link_options.local_echo_choice = radio_choice(tree, local_echo_table);
        deselect_object(tree, OPT_OK);
        // These values are derived after all four choices are stored. No port call is needed,
        // since they affect only how characters are handled.
        link_options.newline_char = radio_value(newline_table, link_options.newline_choice);
        link_options.add_linefeed = radio_value(linefeed_table, link_options.linefeed_choice);
        link_options.echo_mode = radio_value(echo_table, link_options.echo_choice);
        link_options.no_local_echo = radio_value(local_echo_table, link_options.local_echo_choice);
    } else {
        // link_options stays untouched, so the next opening selects the earlier choices again.
        radio_choice(tree, newline_table);
        radio_choice(tree, linefeed_table);
        radio_choice(tree, echo_table);
        radio_choice(tree, local_echo_table);
        deselect_object(tree, OPT_CANCEL);
    }
    wind_update(END_UPDATE);
}
