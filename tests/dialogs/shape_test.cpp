// Whether a loaded resource file can serve VEXA: the built VEXA.RSC passes,
// each change that would make the program read an object it is not (or at
// an index the file lacks) is refused with the object named, and changes to
// what the program does not rely on pass.
#include "dialogs/shape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/resource.h"
#include "tests/rsc/rsc_test_util.h"
#include "tests/support/host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rsc_test::dword;
using rsc_test::set_word;
using rsc_test::word;

// Where an object's fields lie in the file.
constexpr int kType = 6, kFlags = 8, kState = 10, kSpec = 12;

// The header word at byte 18 gives the offset of the tree table, whose 4-byte entries give where
// each tree starts, and an object takes 24 bytes. Tree 1 object 8 is thus the table's second entry
// plus 192.
std::size_t object_at(const Bytes& b, int tree, int object) {
    return dword(b, word(b, 18) + 4 * tree) + 24 * object;
}

// Writes the whole 16-bit word, so bits not in value are lost. A change meant to touch a single
// flag reads the old word with field() first and puts the rest back.
void set_field(Bytes& b, int tree, int object, int field, uint16_t value) {
    set_word(b, object_at(b, tree, object) + field, value);
}

// Lets a change keep the other bits: clearing EXIT, for example, writes the old flags with that
// one bit masked out.
uint16_t field(const Bytes& b, int tree, int object, int field) {
    return word(b, object_at(b, tree, object) + field);
}

// One case: apply edits a fresh copy of the built file. The name also becomes part of the test's
// name, so two names must still differ once their blanks and signs have become underscores.
struct Change {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* told;  // part of the alert; empty: the file is VEXA's
};

// In the type word the low byte is the GEM type and the high byte an extended type: 0x1000 |
// G_BUTTON is a button of extended type 16, 0x0200 | G_BUTTON one of type 2. A '|' inside an
// expected text is a line break in the alert, so "tree 1 object 5|must" spans two of its lines.
const Change kChanges[] = {
    {"none", [](Bytes&) {}, ""},
    {"About image not an image", [](Bytes& b) { set_field(b, 1, 8, kType, G_BOX); },
     "tree 1 object 8|must be an image (G_IMAGE)"},
    {"About image of odd width",
     [](Bytes& b) { set_word(b, dword(b, object_at(b, 1, 8) + kSpec) + 4, 5); },
     "tree 1 object 8|needs an image of whole words"},
    {"About image of no lines",
     [](Bytes& b) { set_word(b, dword(b, object_at(b, 1, 8) + kSpec) + 6, 0); },
     "tree 1 object 8|needs an image of whole words"},
    {"About OK of extended type 16", [](Bytes& b) { set_field(b, 1, 5, kType, 0x1000 | G_BUTTON); },
     "tree 1 object 5|must end the dialog, not be of type 16"},
    {"About OK disabled", [](Bytes& b) { set_field(b, 1, 5, kState, DISABLED); },
     "tree 1 object 5|is an exit button that cannot be chosen"},
    {"About OK hidden",
     [](Bytes& b) { set_field(b, 1, 5, kFlags, field(b, 1, 5, kFlags) | HIDETREE); },
     "tree 1 object 5|is an exit button that cannot be chosen"},
    {"port OK a choice-list arrow", [](Bytes& b) { set_field(b, 3, 12, kType, 0x0200 | G_BUTTON); },
     "tree 3 object 12|must end the dialog, not be of type 2"},
    {"a text acting on a choice list",
     [](Bytes& b) { set_field(b, 2, 2, kType, 0x0300 | G_STRING); },
     "tree 2 object 2|has choice-list type 3"},
    {"the About root a choice-list arrow",
     [](Bytes& b) { set_field(b, 1, 0, kType, 0x0100 | G_BOX); },
     "tree 1 object 0|has choice-list type 1"},
    {"options Cancel no exit",
     [](Bytes& b) { set_field(b, 2, 10, kFlags, field(b, 2, 10, kFlags) & ~EXIT); },
     "tree 2 object 10|must be an exit button (EXIT)"},
    // What the program reaches may be of any type a file can carry.
    {"options OK a string", [](Bytes& b) { set_field(b, 2, 9, kType, G_STRING); }, ""},
    {"a speed a box of one character", [](Bytes& b) { set_field(b, 3, 20, kType, G_BOXCHAR); }, ""},
    {"9600 of no GEM type", [](Bytes& b) { set_field(b, 3, 22, kType, 99); },
     "tree 3 object 22|has type 99, not a GEM object type"},
    {"COM2 of type 0", [](Bytes& b) { set_field(b, 3, 37, kType, 0); },
     "tree 3 object 37|has type 0, not a GEM object type"},
    {"a menu item of no GEM type", [](Bytes& b) { set_field(b, 0, 19, kType, 34); },
     "tree 0 object 19|has type 34, not a GEM object type"},
    {"options Cancel user-defined", [](Bytes& b) { set_field(b, 2, 10, kType, G_USERDEF); },
     "tree 2 object 10|is user-defined: no file can carry one"},
    // What it does not reach is the file's own.
    {"a free text of no GEM type", [](Bytes& b) { set_field(b, 3, 33, kType, 99); }, ""},
    {"a speed no radio button",
     [](Bytes& b) { set_field(b, 3, 20, kFlags, field(b, 3, 20, kFlags) & ~RBUTTON); },
     "tree 3 object 20|must be a radio button"},
    {"COM2 no radio button", [](Bytes& b) { set_field(b, 3, 37, kFlags, SELECTABLE | LASTOB); },
     "tree 3 object 37|must be a radio button"},
    {"echo off not selectable",
     [](Bytes& b) { set_field(b, 2, 19, kFlags, field(b, 2, 19, kFlags) & ~SELECTABLE); },
     "tree 2 object 19|must be a radio button"},
    {"File title a string", [](Bytes& b) { set_field(b, 0, 4, kType, G_STRING); }, ""},
    {"Port item a box", [](Bytes& b) { set_field(b, 0, 23, kType, G_BOX); }, ""},
    {"menu bar an invisible box", [](Bytes& b) { set_field(b, 0, 1, kType, G_IBOX); }, ""},
    {"File title of no GEM type", [](Bytes& b) { set_field(b, 0, 4, kType, 99); },
     "tree 0 object 4|has type 99"},
    {"three trees", [](Bytes& b) { set_word(b, 22, 3); }, "the trees|it has 3 trees; VEXA needs 4"},
    {"six alert texts", [](Bytes& b) { set_word(b, 30, 6); },
     "the alert texts|it has 6; VEXA needs 7"},
    {"no trees at all",
     [](Bytes& b) {
         // The tree count at byte 22 and the object count at byte 20 go to zero together, so the
         // header does not claim objects that belong to no tree.
         set_word(b, 22, 0);
         set_word(b, 20, 0);
     },
     "holds no trees:|VEXA needs its own trees"},
};

// The host is started once for all the cases, while the loaded resource is given back after each
// one.
class Shape : public ::testing::TestWithParam<Change> {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }
    // Runs even when an ASSERT left the test early, so the next case does not load on top of this
    // one's resource.
    void TearDown() override { rsrc_free(); }
};

TEST_P(Shape, OfTheBuiltFileChanged) {
    const Change& c = GetParam();
    Bytes b = rsc_test::read_bytes(rsc_test::built_path());
    ASSERT_FALSE(b.empty());
    c.apply(b);
    // The loader has to accept every changed file. Otherwise a case would pass or fail on the
    // loader's own checks and say nothing about the shape check that follows.
    ASSERT_EQ(host::aes::resource_load_bytes(b), 1) << host::aes::resource_error();
    const char* alert = resource_shape_alert();
    if (*c.told == '\0') {
        // The alert is streamed only when the comparison fails, and then it is not null.
        EXPECT_EQ(alert, nullptr) << alert;
        return;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(std::string(alert).find(c.told), std::string::npos) << alert;
    // The alert for a file with no trees has its own wording, so the common opening is not asked
    // of it. For the others, rfind with position 0 matches only at the very start of the alert.
    if (std::string(c.told).find("no trees") == std::string::npos) {
        EXPECT_EQ(std::string(alert).rfind("[3][This VEXA.RSC is not VEXA's|resource file: ", 0),
                  0u)
            << alert;
    }
}

// GoogleTest takes only letters, digits and underscores in a test name, so "port OK a choice-list
// arrow" becomes port_OK_a_choice_list_arrow.
INSTANTIATE_TEST_SUITE_P(Changes, Shape, ::testing::ValuesIn(kChanges), [](const auto& info) {
    std::string n;
    for (char ch : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

// Real resource files of other programs, in VEXA.RSC's place.
TEST(ShapeOfOthers, EveryForeignFileIsRefused) {
    // A plain TEST has no suite set-up, so it starts the host itself; it may also run alone under
    // a filter.
    vexa_test::start_headless_host();
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    for (const char* name : rsc_test::kRealFiles) {
        SCOPED_TRACE(name);
        Bytes b = rsc_test::read_bytes(rsc_test::real_dir() + "/" + name);
        // These files load without error, so it is their shape alone that gets them refused. A
        // failed ASSERT leaves the whole loop, not just this file's round.
        ASSERT_EQ(host::aes::resource_load_bytes(b), 1) << host::aes::resource_error();
        const char* alert = resource_shape_alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(std::string(alert).find("is not VEXA's"), std::string::npos) << alert;
        // Frees inside the loop, because no TearDown does it here and the next file needs an empty
        // place.
        rsrc_free();
    }
}

}  // namespace
