// Damaged resource files: each is refused, says why, is never read outside
// its bytes (the sanitizer watches an exact-size copy), and leaves the
// resource loaded before it in place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/resource.h"
#include "rsc/rsc_source.h"
#include "tests/rsc/rsc_test_util.h"

namespace {

using rsc_test::dword;
using rsc_test::set_dword;
using rsc_test::set_word;
using rsc_test::word;
using Bytes = std::vector<uint8_t>;

// One tree with a text, a TEDINFO, an image and an icon; a free string.
const char kFixture[] =
    "tree 0\n"
    "  0 box size=20,6 frame=1 color=0x1100\n"
    "    1 string \"Hello\" at=1,1 size=5,1\n"
    "    2 text \"Name\" at=1,2 size=8,1 tmpl=\"____\" valid=\"XXXX\"\n"
    "    3 image at=10,1 size=2,1\n"
    "      |#..............#|\n"
    "    4 icon \"Disk\" at=12,1 size=4,3 label=0,16,32,8\n"
    "      |oooooooooooooooo|\n"
    "      |o##############o|\n"
    "string 0 \"[1][Fine][ OK ]\"\n";

// Where things are in the fixture, from its header.
struct Layout {
    // Reads the header as 16-bit words at fixed byte offsets. It must be given the intact file:
    // several damages overwrite these same header words, and a Layout read afterwards would point
    // the next write at the wrong place.
    explicit Layout(const Bytes& b)
        : object(word(b, 2)),
          tedinfo(word(b, 4)),
          iconblk(word(b, 6)),
          bitblk(word(b, 8)),
          frstr(word(b, 10)),
          trindex(word(b, 18)),
          nobs(word(b, 20)),
          rssize(word(b, 34)) {}
    // Byte position of one field of object i, with 24 bytes to an object record: obj(2, kSpec) is
    // object + 48 + 12. Objects count from 0 as in the fixture: 0 box, 1 string, 2 text, 3 image,
    // 4 icon.
    std::size_t obj(int i, int field) const { return object + 24 * i + field; }
    // The first six are byte offsets from the start of the file; nobs is the number of objects and
    // rssize the file length the header gives.
    std::size_t object, tedinfo, iconblk, bitblk, frstr, trindex, nobs, rssize;
};

// Object fields
constexpr int kNext = 0, kHead = 2, kTail = 4, kFlags = 8, kSpec = 12;

// Builds the bytes anew from the source on each call, so a test may change what it gets. EXPECT is
// used because ASSERT returns without a value and cannot stand in a function that returns one.
Bytes fixture() {
    std::vector<std::string> errors;
    auto m = rsctool::parse_source(kFixture, errors);
    EXPECT_TRUE(m) << (errors.empty() ? "" : errors[0]);
    std::string error;
    Bytes b = rsctool::write_binary(*m, error);
    EXPECT_FALSE(b.empty()) << error;
    return b;
}

// One way to break the file. apply changes the bytes in place and may resize them; the Layout it
// gets describes the file before the change.
struct Damage {
    const char* name;
    std::function<void(Bytes&, const Layout&)> apply;
    const char* why;  // part of the loader's message
};

// Each entry should leave the rest of the file sound, so that the loader gets as far as the check
// whose message is expected. An entry that also trips an earlier check fails on its message
// although the file is refused.
const Damage kDamage[] = {
    {"header cut short", [](Bytes& b, const Layout&) { b.resize(20); }, "shorter than its header"},
    {"file cut short", [](Bytes& b, const Layout&) { b.resize(b.size() - 10); },
     "shorter than its header says"},
    {"size below the header", [](Bytes& b, const Layout&) { set_word(b, 34, 10); },
     "smaller than the header"},
    {"object count past the end", [](Bytes& b, const Layout&) { set_word(b, 20, 4000); },
     "object table lies outside"},
    {"tree table offset past the end",
     [](Bytes& b, const Layout& l) { set_word(b, 18, static_cast<uint16_t>(l.rssize - 2)); },
     "tree table lies outside"},
    {"string table inside the header", [](Bytes& b, const Layout&) { set_word(b, 10, 4); },
     "free string table lies outside"},
    {"tree index past the trees",
     [](Bytes& b, const Layout& l) {
         // The first address after the object table. It falls on a record boundary, so only a
         // check against the object count can refuse it.
         set_dword(b, l.trindex, static_cast<uint32_t>(l.object + 24 * l.nobs));
     },
     "does not point at an object"},
    {"tree index between objects",
     [](Bytes& b, const Layout& l) {
         // Half a record into object 0: inside the table, but not at the start of a 24-byte
         // record.
         set_dword(b, l.trindex, static_cast<uint32_t>(l.object + 12));
     },
     "does not point at an object"},
    {"trees without objects", [](Bytes& b, const Layout&) { set_word(b, 20, 0); },
     "trees but no objects"},
    {"no last object", [](Bytes& b, const Layout& l) { b[l.obj(4, kFlags)] &= ~LASTOB; },
     "no last object"},
    {"string without its end",
     [](Bytes& b, const Layout& l) {
         // One more byte, not NUL, at the very end, and the free string points at it.
         b.push_back('x');
         // The header's size has to grow with the added byte, so that the string starts inside the
         // file and fails only for want of its NUL.
         set_word(b, 34, static_cast<uint16_t>(b.size()));
         set_dword(b, l.frstr, static_cast<uint32_t>(b.size() - 1));
     },
     "no end inside the file"},
    {"string outside the file",
     [](Bytes& b, const Layout& l) { set_dword(b, l.frstr, static_cast<uint32_t>(l.rssize + 7)); },
     "starts outside the file"},
    {"object text outside the file",
     [](Bytes& b, const Layout& l) { set_dword(b, l.obj(1, kSpec), 0x00FFFFF0); },
     "starts outside the file"},
    {"string object without text",
     [](Bytes& b, const Layout& l) { set_dword(b, l.obj(1, kSpec), 0xFFFFFFFF); }, "has no text"},
    {"TEDINFO text outside the file",
     [](Bytes& b, const Layout& l) { set_dword(b, l.tedinfo, static_cast<uint32_t>(l.rssize)); },
     "starts outside the file"},
    {"ob_spec between TEDINFOs",
     [](Bytes& b, const Layout& l) {
         // Inside the TEDINFO table but two bytes past a record's start, so a plain range check
         // would let it pass.
         set_dword(b, l.obj(2, kSpec), static_cast<uint32_t>(l.tedinfo + 2));
     },
     "does not point at one of the file's records"},
    {"image ob_spec at a TEDINFO",
     [](Bytes& b, const Layout& l) {
         // A real record of the wrong kind: the address must be looked up among the records that
         // fit the object's type.
         set_dword(b, l.obj(3, kSpec), static_cast<uint32_t>(l.tedinfo));
     },
     "does not point at one of the file's records"},
    {"image past the end", [](Bytes& b, const Layout& l) { set_word(b, l.bitblk + 4, 2000); },
     "extends past the end"},
    {"image data offset past the end",
     [](Bytes& b, const Layout& l) { set_dword(b, l.bitblk, static_cast<uint32_t>(l.rssize - 1)); },
     "extends past the end"},
    {"image of negative height",
     [](Bytes& b, const Layout& l) { set_word(b, l.bitblk + 6, 0xFFFF); }, "negative size"},
    {"icon mask past the end",
     [](Bytes& b, const Layout& l) {
         // The mask takes 2 rows of 16 pixels, 4 bytes in all, and only 2 are left before the end.
         set_dword(b, l.iconblk, static_cast<uint32_t>(l.rssize - 2));
     },
     "extends past the end"},
    {"icon taller than the file",
     [](Bytes& b, const Layout& l) { set_word(b, l.iconblk + 24, 9000); }, "extends past the end"},
    {"link outside the tree", [](Bytes& b, const Layout& l) { set_word(b, l.obj(1, kNext), 40); },
     "links outside its tree"},
    {"link below -1", [](Bytes& b, const Layout& l) { set_word(b, l.obj(2, kHead), 0xFFFE); },
     "links outside its tree"},
    {"sibling loop", [](Bytes& b, const Layout& l) { set_word(b, l.obj(2, kNext), 1); },
     "the links loop"},
    {"child of itself",
     [](Bytes& b, const Layout& l) {
         // Head and tail are both set, as a head without a tail is refused with another message,
         // "first child but no last".
         set_word(b, l.obj(1, kHead), 1);
         set_word(b, l.obj(1, kTail), 1);
     },
     "the links loop"},
    {"chain that ends nowhere",
     [](Bytes& b, const Layout& l) { set_word(b, l.obj(2, kNext), 0xFFFF); }, "ends nowhere"},
    {"tail not last", [](Bytes& b, const Layout& l) { set_word(b, l.obj(0, kTail), 2); },
     "does not lead back"},
    {"tail never reached", [](Bytes& b, const Layout& l) { set_word(b, l.obj(0, kTail), 0xFFFF); },
     "first child but no last"},
    {"objects cut off from the root",
     [](Bytes& b, const Layout& l) {
         // The chain that remains is sound in itself, root to object 1 and back to the root, so
         // only counting the objects reached shows that 2, 3 and 4 are cut off.
         set_word(b, l.obj(0, kTail), 1);
         set_word(b, l.obj(1, kNext), 0);
     },
     "not reached from the root"},
    {"root with a sibling", [](Bytes& b, const Layout& l) { set_word(b, l.obj(0, kNext), 1); },
     "has a next object"},
    {"indirect object", [](Bytes& b, const Layout& l) { b[l.obj(1, kFlags) + 1] |= 0x01; },
     "INDIRECT"},
    {"extended format", [](Bytes& b, const Layout&) { set_word(b, 0, 4); }, "extended format"},
};

// Parameterised over kDamage, so each damage runs and is reported as a test of its own.
class Corrupt : public ::testing::TestWithParam<Damage> {};

// The control for the damaged files: the same bytes load unchanged and leave no error, so a
// refusal below comes from the damage and not from the fixture.
TEST(CorruptFixture, LoadsIntact) {
    Bytes b = fixture();
    rsc_test::ExactCopy copy(b);
    ASSERT_EQ(host::aes::resource_load_bytes({copy.data.get(), copy.size}), 1)
        << host::aes::resource_error();
    EXPECT_TRUE(host::aes::resource_error().empty());
    rsrc_free();
}

// A file of free strings only is a sound GEM file: it loads, with no tree
// to give. Whether it is the file wanted is the application's to say.
TEST(CorruptFixture, AFileWithoutTreesLoadsWithItsStrings) {
    Bytes b = fixture();
    // Both counts have to go to 0: objects cleared alone is the "trees without objects" damage,
    // which is refused. The tables themselves stay in the file, unused.
    set_word(b, 22, 0);  // no trees
    set_word(b, 20, 0);  // and no objects
    rsc_test::ExactCopy copy(b);
    ASSERT_EQ(host::aes::resource_load_bytes({copy.data.get(), copy.size}), 1)
        << host::aes::resource_error();
    OBJECT* tree = nullptr;
    EXPECT_EQ(rsrc_gaddr(R_TREE, 0, &tree), 0);
    char* text = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_STRING, 0, &text), 1);
    EXPECT_STREQ(text, "[1][Fine][ OK ]");
    rsrc_free();
}

// Loads the sound file, tries the damaged one over it, then asks for tree 0 again. The same
// address and a readable text show that the refused load neither replaced nor freed what was
// there.
TEST_P(Corrupt, IsRefusedAndTheLoadedOneStays) {
    const Damage& d = GetParam();
    Bytes good = fixture();
    ASSERT_EQ(host::aes::resource_load_bytes(good), 1);
    OBJECT* before = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_TREE, 0, &before), 1);

    Bytes bad = good;
    // The offsets come from good, not from bad, which is being changed.
    d.apply(bad, Layout(good));
    rsc_test::ExactCopy copy(bad);
    EXPECT_EQ(host::aes::resource_load_bytes({copy.data.get(), copy.size}), 0);
    // The reason is checked as well as the refusal; otherwise a damage caught by some unrelated
    // check would pass unnoticed.
    EXPECT_NE(host::aes::resource_error().find(d.why), std::string::npos)
        << host::aes::resource_error();

    OBJECT* after = nullptr;
    EXPECT_EQ(rsrc_gaddr(R_TREE, 0, &after), 1);
    EXPECT_EQ(after, before);
    // Once loaded, ob_spec holds the address of the text instead of its offset in the file.
    // Reading through it would show the sanitizer a resource that had been freed.
    EXPECT_STREQ(reinterpret_cast<const char*>(after[1].ob_spec), "Hello");
    rsrc_free();
}

// GoogleTest takes only letters, digits and underscores in these names, so the rest become
// underscores: "link below -1" runs as link_below__1. Names in kDamage must still differ after
// that.
INSTANTIATE_TEST_SUITE_P(Files, Corrupt, ::testing::ValuesIn(kDamage), [](const auto& info) {
    std::string n;
    for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

}  // namespace
