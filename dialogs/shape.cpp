#include "dialogs/shape.h"

#include <cstdint>
#include <cstdio>

#include "common/rsc_ids.h"
#include "dialogs/driver.h"
#include "gem/aes.h"

namespace {

constexpr int16_t TREES_USED = TREE_PORT + 1;            // trees 0 to 3
constexpr int16_t STRINGS_USED = ALERT_FILE_EXISTS + 1;  // alert texts up to 6
// 4094 * 8 is 32752 pixels, within a signed word's 32767; the next even width, 4096, would give
// 32768.
constexpr int16_t MAX_IMAGE_WB = 4094;  // bytes a line; 8 pixels each must fit a word
constexpr uint16_t EXTENDED_MASK = 0xFF00;
constexpr uint16_t EXT_LAST_CHOICE = 0x0300;  // types 1 to 3 act on a choice list

char alert[200];

// Puts the refusal into the alert text; false, so that a check reads
// "return refuse(...)".
bool refuse(const char* subject, const char* problem) {
    // The fixed text takes 59 characters and the two parts at most 31 and 47, so the closing
    // button fits in the 200 bytes.
    std::snprintf(alert, sizeof alert,
                  "[3][This VEXA.RSC is not VEXA's|resource file: %s|%s.][ Abort ]", subject,
                  problem);
    return false;
}

// One tree being checked: its number, its objects and how many there are.
struct Tree {
    int16_t number;
    OBJECT* objects;
    int16_t size;
};

// Objects up to the one with LASTOB, which the loader has made sure of.
int16_t tree_size(const OBJECT* tree) {
    int16_t n = 0;
    while (n < INT16_MAX && !(tree[n].ob_flags & LASTOB)) ++n;
    return static_cast<int16_t>(n + 1);
}

bool refuse_object(const Tree& t, int16_t object, const char* problem) {
    char subject[32];
    std::snprintf(subject, sizeof subject, "tree %d object %d", t.number, object);
    return refuse(subject, problem);
}

bool refuse_object_number(const Tree& t, int16_t object, const char* format, int number) {
    char problem[64];
    std::snprintf(problem, sizeof problem, format, number);
    return refuse_object(t, object, problem);
}

bool has_objects(const Tree& t, int16_t highest) {
    if (highest < t.size) return true;
    char subject[16], problem[48];
    std::snprintf(subject, sizeof subject, "tree %d", t.number);
    std::snprintf(problem, sizeof problem, "it has %d objects; VEXA needs %d", t.size, highest + 1);
    return refuse(subject, problem);
}

// Any object type GEM draws will do for an object the program reaches, but
// a user-defined one: its drawing code is a pointer no file can carry.
bool is_usable(const Tree& t, int16_t object) {
    const int type = t.objects[object].ob_type & 0xFF;
    if (type == G_USERDEF)
        return refuse_object(t, object, "is user-defined: no file can carry one");
    if (type < G_BOX || type > G_TITLE)
        return refuse_object_number(t, object, "has type %d, not a GEM object type", type);
    return true;
}

bool is_child(const Tree& t, int16_t object, int16_t parent) {
    // A negative parent means there is none; without the first test, two objects that both lack a
    // parent would pass as siblings.
    if (parent >= 0 && object_parent(t.objects, object) == parent) return true;
    return refuse_object_number(t, object, "must be a child of object %d", parent);
}

bool is_hidden(const Tree& t, int16_t object) {
    // Climbs from the object itself through its parents, since HIDETREE on a box also hides what
    // it holds; a negative parent ends the climb.
    for (int16_t o = object; o >= 0; o = object_parent(t.objects, o))
        if (t.objects[o].ob_flags & HIDETREE) return true;
    return false;
}

// An object the dialog ends on: extended type 0, and one the user can choose.
bool is_exit_button(const Tree& t, int16_t object) {
    const OBJECT& o = t.objects[object];
    if (!is_usable(t, object)) return false;
    if (!(o.ob_flags & EXIT)) return refuse_object(t, object, "must be an exit button (EXIT)");
    if (o.ob_type & EXTENDED_MASK)
        return refuse_object_number(t, object, "must end the dialog, not be of type %d",
                                    o.ob_type >> 8);
    if ((o.ob_state & DISABLED) || is_hidden(t, object))
        return refuse_object(t, object, "is an exit button that cannot be chosen");
    return true;
}

// first..last: one radio group, siblings that GEM keeps exclusive.
bool is_radio_group(const Tree& t, int16_t first, int16_t last) {
    const int16_t parent = object_parent(t.objects, first);
    for (int16_t o = first; o <= last; ++o) {
        if (!is_usable(t, o)) return false;
        if ((t.objects[o].ob_flags & (SELECTABLE | RBUTTON)) != (SELECTABLE | RBUTTON))
            return refuse_object(t, o, "must be a radio button (RBUTTON)");
        if (!is_child(t, o, parent)) return false;
    }
    return true;
}

// GEM's menu tree: the bar (1) holds the strip (2) of titles 3, 4 and 5;
// the root's other child holds one drop-down box per title, in order.
bool menu_fits(const Tree& t) {
    if (!has_objects(t, MENU_OPTIONS)) return false;
    OBJECT* o = t.objects;
    if (!is_usable(t, MENU_BAR) || !is_child(t, MENU_BAR, 0)) return false;
    if (!is_usable(t, MENU_ACTIVE) || !is_child(t, MENU_ACTIVE, MENU_BAR)) return false;
    for (int16_t title = MENU_TITLE_DESK; title <= MENU_TITLE_SETTINGS; ++title) {
        if (!is_usable(t, title) || !is_child(t, title, MENU_ACTIVE)) return false;
    }
    if (o[MENU_ACTIVE].ob_head != MENU_TITLE_DESK ||
        o[MENU_TITLE_DESK].ob_next != MENU_TITLE_FILE ||
        o[MENU_TITLE_FILE].ob_next != MENU_TITLE_SETTINGS)
        return refuse_object(t, MENU_ACTIVE, "must hold titles 3, 4 and 5 first");
    const int16_t screen = o[MENU_BAR].ob_next;
    int16_t boxes[3] = {-1, -1, -1};
    if (screen > 0 && object_parent(o, screen) == 0) {
        boxes[0] = o[screen].ob_head;
        if (boxes[0] > 0) boxes[1] = o[boxes[0]].ob_next;
        if (boxes[1] > 0 && boxes[1] != screen) boxes[2] = o[boxes[1]].ob_next;
    }
    if (boxes[2] <= 0 || boxes[2] == screen)
        return refuse_object(t, MENU_BAR, "needs a drop-down box for each title");
    for (int16_t item = MENU_CAPTURE_START; item <= MENU_OPTIONS; ++item) {
        if (item == MENU_TRANSMIT_STOP + 1) continue;  // not one the program uses
        if (!is_usable(t, item) || !is_child(t, item, boxes[item < MENU_PORT ? 1 : 2]))
            return false;
    }
    return true;
}

// The start-up conversion reads and writes bi_wb * bi_hl bytes in place.
bool about_fits(const Tree& t) {
    if (!has_objects(t, ABOUT_IMAGE) || !is_exit_button(t, ABOUT_OK)) return false;
    if ((t.objects[ABOUT_IMAGE].ob_type & 0xFF) != G_IMAGE)
        return refuse_object(t, ABOUT_IMAGE, "must be an image (G_IMAGE)");
    const BITBLK* image = reinterpret_cast<const BITBLK*>(t.objects[ABOUT_IMAGE].ob_spec);
    if (!image || !image->bi_pdata || image->bi_wb <= 0 || image->bi_wb % 2 != 0 ||
        image->bi_wb > MAX_IMAGE_WB || image->bi_hl <= 0)
        return refuse_object(t, ABOUT_IMAGE, "needs an image of whole words (BITBLK)");
    return true;
}

bool options_fit(const Tree& t) {
    // && stops at the first failure, so has_objects guards what follows it and the alert keeps the
    // first problem found.
    return has_objects(t, OPT_LOCAL_HIDE) && is_exit_button(t, OPT_OK) &&
           is_exit_button(t, OPT_CANCEL) && is_radio_group(t, OPT_NEWLINE_CR, OPT_NEWLINE_LF) &&
           is_radio_group(t, OPT_LINEFEED_YES, OPT_LINEFEED_NO) &&
           is_radio_group(t, OPT_ECHO_ON, OPT_ECHO_OFF) &&
           is_radio_group(t, OPT_LOCAL_SHOW, OPT_LOCAL_HIDE);
}

bool port_fits(const Tree& t) {
    return has_objects(t, PORT_COM2) && is_exit_button(t, PORT_OK) &&
           is_exit_button(t, PORT_CANCEL) && is_radio_group(t, PORT_SPEED_110, PORT_SPEED_9600) &&
           is_radio_group(t, PORT_PARITY_EVEN, PORT_PARITY_NONE) &&
           is_radio_group(t, PORT_DATA_7, PORT_DATA_8) &&
           is_radio_group(t, PORT_STOP_1, PORT_STOP_2) && is_radio_group(t, PORT_COM1, PORT_COM2);
}

// What form_do may give back (an exit, a touch-exit or the default object,
// and the root when there is none) must not send the driver after a
// choice list that is not there.
bool no_choice_lists(const Tree& t) {
    for (int16_t i = 0; i < t.size; ++i) {
        const uint16_t extended = t.objects[i].ob_type & EXTENDED_MASK;
        // 0x0100 to 0x0300 are refused; 0 and anything from 0x0400 up pass, whatever the object's
        // GEM type.
        if (extended != 0 && extended <= EXT_LAST_CHOICE)
            return refuse_object_number(t, i, "has choice-list type %d; no file has one",
                                        extended >> 8);
    }
    return true;
}

// The trees and alert texts the program fetches by number are there; what
// the file holds beyond them is its own.
bool counts_fit() {
    void* found = nullptr;
    int16_t trees = 0;
    while (trees < TREES_USED && rsrc_gaddr(R_TREE, trees, &found)) ++trees;
    if (trees == 0) {
        std::snprintf(alert, sizeof alert,
                      "[3][This VEXA.RSC holds no trees:|VEXA needs its own trees (its menu|"
                      "and dialogs) in its resource file.][ Abort ]");
        return false;
    }
    char problem[48];
    if (trees < TREES_USED) {
        std::snprintf(problem, sizeof problem, "it has %d trees; VEXA needs %d", trees, TREES_USED);
        return refuse("the trees", problem);
    }
    int16_t strings = 0;
    while (strings < STRINGS_USED && rsrc_gaddr(R_STRING, strings, &found)) ++strings;
    if (strings < STRINGS_USED) {
        std::snprintf(problem, sizeof problem, "it has %d; VEXA needs %d", strings, STRINGS_USED);
        return refuse("the alert texts", problem);
    }
    return true;
}
Tree fetch(int16_t number) {
    OBJECT* objects = nullptr;
    rsrc_gaddr(R_TREE, number, &objects);
    return {number, objects, tree_size(objects)};
}

}  // namespace

const char* resource_shape_alert() {
    if (!counts_fit()) return alert;
    const Tree menu = fetch(TREE_MENU), about = fetch(TREE_ABOUT);
    const Tree options = fetch(TREE_OPTIONS), port = fetch(TREE_PORT);
    if (!menu_fits(menu) || !about_fits(about) || !options_fit(options) || !port_fits(port))
        return alert;
    // Scanned last, so a tree of the wrong shape is reported for that first. The menu is left out,
    // as it is not a dialog.
    if (!no_choice_lists(about) || !no_choice_lists(options) || !no_choice_lists(port))
        return alert;
    return nullptr;
}
