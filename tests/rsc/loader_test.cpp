// rsrc_load, rsrc_gaddr, rsrc_free and rsrc_obfix on VEXA.RSC, on real PC
// GEM resource files, and on files that are missing or not files at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/aes/resource.h"
#include "host/trace.h"
#include "rsc/rsc_source.h"
#include "tests/rsc/rsc_test_util.h"

namespace {

namespace fs = std::filesystem;
using host::aes::rsc::spec_kind;
using host::aes::rsc::SpecKind;

// Sets the folder where rsrc_load looks for a bare file name, and the screen size that full-screen
// objects are given. It starts from a default Config, so nothing from an earlier call carries
// over.
void use_dir(const std::string& dir, int width = 640, int height = 480) {
    host::Config config;
    config.resource_dir = dir;
    config.width = width;
    config.height = height;
    host::resource_init(config);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    // mkdtemp writes the unique letters over the X's in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    TempDir() {
        char pattern[] = "/tmp/rsc_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // Runs at the end of the test body, before TearDown: until then the host may still be set to a
    // folder that is gone, so nothing may be loaded in between.
    ~TempDir() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The loaded resource and the host's settings outlive a test, so each test starts from the build
// folder at 640 by 480 and puts both back when it ends.
class Loader : public ::testing::Test {
protected:
    void SetUp() override { use_dir(VEXA_BINARY_DIR); }
    void TearDown() override {
        rsrc_free();
        use_dir(VEXA_BINARY_DIR);
    }
    // Null if there is no such tree or nothing is loaded: t starts as null, and the result of the
    // call is left out on purpose.
    static OBJECT* tree(int16_t n) {
        OBJECT* t = nullptr;
        rsrc_gaddr(R_TREE, n, &t);
        return t;
    }
};

// With nothing loaded, each type is refused and the caller's pointer is cleared, so a caller that
// ignores the result does not go on with an old address.
TEST_F(Loader, NothingIsFoundBeforeALoad) {
    rsrc_free();
    for (int16_t type : {R_TREE, R_OBJECT, R_TEDINFO, R_ICONBLK, R_BITBLK, R_STRING, R_IMAGEDATA,
                         R_OBSPEC, R_FRSTR, R_FRIMG}) {
        void* p = &p;  // not null, so that clearing it shows
        EXPECT_EQ(rsrc_gaddr(type, 0, &p), 0) << "type " << type;
        EXPECT_EQ(p, nullptr) << "type " << type;
    }
    // A second free finds nothing loaded and says so with 0.
    EXPECT_EQ(rsrc_free(), 0);
}

// Tries both ends of each table: count - 1 is the last index served, count and -1 are refused. The
// counts are read from the loaded resource, so the test need not change when VEXA.RSC grows.
TEST_F(Loader, GaddrServesEveryTypeWithinItsCount) {
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    const host::aes::rsc::Resource& r = *host::aes::loaded_resource();
    const struct {
        int16_t type;
        std::size_t count;
    } cases[] = {{R_TREE, r.trees.size()},          {R_OBJECT, r.objects.size()},
                 {R_TEDINFO, r.tedinfos.size()},    {R_BITBLK, r.bitblks.size()},
                 {R_STRING, r.free_strings.size()}, {R_OBSPEC, r.objects.size()},
                 {R_FRSTR, r.free_strings.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // An empty table would turn count - 1 into a huge unsigned number, so the test stops here
        // first.
        ASSERT_GT(c.count, 0u);
        void* p = nullptr;
        EXPECT_EQ(rsrc_gaddr(c.type, static_cast<int16_t>(c.count - 1), &p), 1);
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(rsrc_gaddr(c.type, static_cast<int16_t>(c.count), &p), 0);
        EXPECT_EQ(rsrc_gaddr(c.type, -1, &p), 0);
    }
    void* p = nullptr;
    EXPECT_EQ(rsrc_gaddr(R_ICONBLK, 0, &p), 0);  // VEXA.RSC has no icons
    EXPECT_EQ(rsrc_gaddr(R_IMAGEDATA, 0, &p), 0);
    EXPECT_EQ(rsrc_gaddr(99, 0, &p), 0);
    // A null place for the result is refused, not written through.
    EXPECT_EQ(rsrc_gaddr(R_TREE, 0, nullptr), 0);
}

TEST_F(Loader, GaddrResultsAgreeWithEachOther) {
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    // Objects are numbered across all trees: tree 1 starts after tree 0.
    int menu_size = host::aes::loaded_resource()->tree_sizes[0];
    OBJECT* obj = nullptr;
    // If tree 0 has n objects, they are numbers 0 to n - 1, and number n is the root of tree 1.
    ASSERT_EQ(rsrc_gaddr(R_OBJECT, static_cast<int16_t>(menu_size), &obj), 1);
    EXPECT_EQ(obj, tree(1));
    intptr_t* obspec = nullptr;
    // Object 3 lies in tree 0, the first tree, so its number in the whole file and its index in
    // the tree are the same.
    ASSERT_EQ(rsrc_gaddr(R_OBSPEC, 3, &obspec), 1);
    EXPECT_EQ(obspec, &tree(0)[3].ob_spec);
    EXPECT_STREQ(reinterpret_cast<const char*>(*obspec), " Desk ");
    // R_STRING is the string, R_FRSTR the slot that holds its address.
    char* text = nullptr;
    char** slot = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_STRING, 5, &text), 1);
    ASSERT_EQ(rsrc_gaddr(R_FRSTR, 5, &slot), 1);
    EXPECT_EQ(*slot, text);
    EXPECT_EQ(text[0], '[');
    // The About image's BITBLK is the one the object points at.
    BITBLK* b = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_BITBLK, 0, &b), 1);
    EXPECT_EQ(reinterpret_cast<BITBLK*>(tree(1)[8].ob_spec), b);
}

TEST_F(Loader, FreeImagesAreServed) {
    // The tree has an image of its own beside the free one. R_IMAGEDATA must count free images
    // only, which is why index 1 is refused at the end.
    const std::string source =
        "tree 0\n  0 box size=4,2\n    1 image size=2,1\n      |................|\n"
        "freeimage 0 color=2\n  |#...............|\n  |.#..............|\n";
    std::vector<std::string> errors;
    auto m = rsctool::parse_source(source, errors);
    ASSERT_TRUE(m) << errors[0];
    std::string error;
    std::vector<uint8_t> bytes = rsctool::write_binary(*m, error);
    ASSERT_EQ(host::aes::resource_load_bytes(bytes), 1) << host::aes::resource_error();
    BITBLK* image = nullptr;
    BITBLK** slot = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_IMAGEDATA, 0, &image), 1);
    ASSERT_EQ(rsrc_gaddr(R_FRIMG, 0, &slot), 1);
    EXPECT_EQ(*slot, image);
    EXPECT_EQ(image->bi_color, 2);
    EXPECT_EQ(image->bi_hl, 2);
    // Standard format, words as the file keeps them: the top bit is the leftmost pixel.
    EXPECT_EQ(static_cast<uint16_t>(image->bi_pdata[0]), 0x8000);
    // The image is 16 pixels wide, one word to a row, so word 1 is the second row; its pixel is
    // one place further right, which halves 0x8000.
    EXPECT_EQ(static_cast<uint16_t>(image->bi_pdata[1]), 0x4000);
    EXPECT_EQ(rsrc_gaddr(R_IMAGEDATA, 1, &image), 0);
}

TEST_F(Loader, ObfixTurnsCellsIntoPixels) {
    const struct {
        uint16_t x, y, w, h;
        int16_t px, py, pw, ph;
    } cases[] = {
        {0x0000, 0x0000, 0x0001, 0x0001, 0, 0, 8, 16},
        {0x0201, 0x0301, 0x0203, 0x0101, 10, 19, 26, 17},      // cells plus pixels
        {0xFF05, 0xFE02, 0xFF0A, 0xFF01, 39, 30, 79, 15},      // negative adjustments
        {0x8001, 0x8000, 0x8000, 0x8000, 136, 128, 128, 128},  // 0x80 is +128
        {0x0050, 0x0019, 0x0050, 0x0019, 640, 400, 640, 480},  // 80 wide, 25 high: the screen
        {0x0000, 0x0000, 0xFE50, 0xFD19, 0, 0, 638, 477},
    };
    // The low byte counts character cells, 8 by 16 pixels, and the high byte adds pixels: a width
    // of 0x0203 is 3 * 8 + 2 = 26, and 0xFF05 is 5 * 8 - 1 = 39. A width of 80 or a height of 25
    // cells means the whole screen, before the pixels are added: 0xFD19 is 480 - 3 = 477.
    // Positions have no such case, so y = 25 cells stays 400.
    for (const auto& c : cases) {
        OBJECT o[1] = {};
        o[0].ob_x = static_cast<int16_t>(c.x);
        o[0].ob_y = static_cast<int16_t>(c.y);
        o[0].ob_width = static_cast<int16_t>(c.w);
        o[0].ob_height = static_cast<int16_t>(c.h);
        EXPECT_EQ(rsrc_obfix(o, 0), 1);
        EXPECT_EQ(o[0].ob_x, c.px) << std::hex << c.x;
        EXPECT_EQ(o[0].ob_y, c.py) << std::hex << c.y;
        EXPECT_EQ(o[0].ob_width, c.pw) << std::hex << c.w;
        EXPECT_EQ(o[0].ob_height, c.ph) << std::hex << c.h;
    }
    EXPECT_EQ(rsrc_obfix(nullptr, 0), 0);
}

// The screen is set before the load because the load turns cells into pixels. A full-screen box
// then takes the configured 800 by 600, where 80 cells of 8 pixels would give 640.
TEST_F(Loader, FullScreenSizesFollowTheConfiguredScreen) {
    use_dir(VEXA_BINARY_DIR, 800, 600);
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    EXPECT_EQ(tree(0)[0].ob_width, 800);
    EXPECT_EQ(tree(0)[0].ob_height, 600);
    EXPECT_EQ(tree(0)[1].ob_width, 800);
}

// The file on disk is Vexa.rsc and the name asked for is VEXA.RSC. On a file system that tells
// case apart, opening the name as given would miss it.
TEST_F(Loader, FindsTheFileWhateverTheCaseOfItsName) {
    TempDir dir;
    fs::copy_file(rsc_test::built_path(), dir.path() + "/Vexa.rsc");
    use_dir(dir.path());
    EXPECT_EQ(rsrc_load("VEXA.RSC"), 1) << host::aes::resource_error();
    EXPECT_NE(tree(3), nullptr);
}

// Loads a sound file first and keeps the address of its menu; after each refusal tree 0 must still
// be at that address.
TEST_F(Loader, RefusesWhatIsNotAResourceFileAndKeepsTheLoadedOne) {
    TempDir dir;
    fs::create_directory(dir.path() + "/DIR.RSC");
    ASSERT_EQ(mkfifo((dir.path() + "/PIPE.RSC").c_str(), 0600), 0);
    { std::ofstream(dir.path() + "/EMPTY.RSC"); }
    use_dir(dir.path());
    fs::copy_file(rsc_test::built_path(), dir.path() + "/VEXA.RSC");
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    OBJECT* menu = tree(0);
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"MISSING.RSC", "cannot be opened"},
                 {"DIR.RSC", "not a regular file"},
                 {"PIPE.RSC", "not a regular file"},
                 {"EMPTY.RSC", "shorter than its header"},
                 {"", "no resource file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a pipe could block for ever: the load runs against a deadline.
        auto result = std::async(std::launch::async, [&] { return rsrc_load(c.name); });
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "rsrc_load did not return";
            // Returning from the test would not help: the future of std::async waits in its
            // destructor until the load is done, which may be never. So the whole process ends
            // here, without running destructors.
            std::_Exit(1);
        }
        EXPECT_EQ(result.get(), 0);
        EXPECT_NE(host::aes::resource_error().find(c.why), std::string::npos)
            << host::aes::resource_error();
        EXPECT_EQ(tree(0), menu) << "a refused file must leave the loaded one in place";
    }
}

// The first resource has one tree and one string, so tree 1 is missing until VEXA.RSC takes its
// place. rsrc_free gives 1 here, as something was loaded, and the trees are gone after it.
TEST_F(Loader, ANewLoadReplacesTheOld) {
    std::vector<std::string> errors;
    auto m = rsctool::parse_source("tree 0\n  0 box size=2,2\nstring 0 \"only\"\n", errors);
    ASSERT_TRUE(m);
    std::string error;
    ASSERT_EQ(host::aes::resource_load_bytes(rsctool::write_binary(*m, error)), 1);
    EXPECT_EQ(tree(1), nullptr);
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    EXPECT_NE(tree(3), nullptr);
    char* s = nullptr;
    ASSERT_EQ(rsrc_gaddr(R_STRING, 6, &s), 1);
    EXPECT_NE(std::string(s), "only");
    EXPECT_EQ(rsrc_free(), 1);
    EXPECT_EQ(tree(0), nullptr);
}

TEST_F(Loader, CallsAreRecorded) {
    host::trace_start();
    // Drops what earlier calls may have recorded, since the lines are compared as a whole.
    host::trace_clear();
    ASSERT_EQ(rsrc_load("VEXA.RSC"), 1);
    OBJECT* t = nullptr;
    rsrc_gaddr(R_TREE, 2, &t);
    rsrc_free();
    // Taken before the recording stops and before TearDown, whose own rsrc_free must not appear.
    // The expected lines carry the type and index but no address, which would differ from run to
    // run.
    std::vector<std::string> lines = host::trace_lines();
    host::trace_stop();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"rsrc_load \"VEXA.RSC\"", "rsrc_gaddr 0 2", "rsrc_free"}));
}

// ---------------------------------------------------------------------------
// Real PC GEM files, written by other tools

struct RealFile {
    const char* name;
    // What the loader must find; strings and images are the free ones, not those that belong to
    // objects. bytes is the size of the file on disk, which tells a different copy of the file
    // from a miscount by the loader.
    std::size_t trees, objects, tedinfos, iconblks, bitblks, strings, images, bytes;
};

const RealFile kReal[] = {
    {"DESKTOP.RSC", 14, 234, 51, 0, 1, 48, 0, 13418},
    {"EDICON.RSC", 8, 170, 10, 2, 1, 8, 0, 7496},
    {"GEM.RSC", 5, 56, 14, 12, 11, 46, 11, 7628},
    {"GEMSET.RSC", 15, 279, 21, 6, 0, 14, 0, 12404},
    {"SYSFONT.RSC", 6, 156, 8, 0, 1, 11, 0, 6754},
};

// Takes the set-up and clean-up of Loader and adds the parameter, so each real file is loaded on a
// fresh start.
class RealFiles : public Loader, public ::testing::WithParamInterface<RealFile> {};

// Reads every byte an object leads to; the sanitizer reports a pointer that leaves the file.
std::size_t touch(const OBJECT& o) {
    // The sum means nothing in itself. It is returned so that the caller can use it and the
    // compiler cannot drop the reads.
    std::size_t n = 0;
    auto bytes = [&n](const void* p, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) n += static_cast<const uint8_t*>(p)[i];
    };
    switch (spec_kind(o.ob_type)) {
        case SpecKind::String: n += std::strlen(reinterpret_cast<const char*>(o.ob_spec)); break;
        case SpecKind::Tedinfo: {
            const auto* t = reinterpret_cast<const TEDINFO*>(o.ob_spec);
            n += std::strlen(t->te_ptext) + std::strlen(t->te_ptmplt) + std::strlen(t->te_pvalid);
            // te_txtlen counts the closing NUL, so a text of 4 characters has length 5.
            EXPECT_EQ(t->te_txtlen, static_cast<int16_t>(std::strlen(t->te_ptext) + 1));
            break;
        }
        case SpecKind::Bitblk: {
            const auto* b = reinterpret_cast<const BITBLK*>(o.ob_spec);
            // bi_wb is the width in bytes, not in pixels, so bytes times rows is the whole image.
            bytes(b->bi_pdata, static_cast<std::size_t>(b->bi_wb) * b->bi_hl);
            break;
        }
        case SpecKind::Iconblk: {
            const auto* i = reinterpret_cast<const ICONBLK*>(o.ob_spec);
            // A row is rounded up to whole 16-bit words: 20 pixels give (20 + 15) / 16 = 2 words,
            // 4 bytes. Mask and data have the same size.
            std::size_t size = static_cast<std::size_t>((i->ib_wicon + 15) / 16) * 2 * i->ib_hicon;
            bytes(i->ib_pmask, size);
            bytes(i->ib_pdata, size);
            n += std::strlen(i->ib_ptext);
            break;
        }
        default: break;
    }
    return n;
}

// Compares the counts with the table, then walks each tree from its root by the head and next
// links, touching what every object leads to.
TEST_P(RealFiles, LoadWithTheirCountsAndEveryTreeWalks) {
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    const RealFile& f = GetParam();
    std::string path = rsc_test::real_dir() + "/" + f.name;
    EXPECT_EQ(fs::file_size(path), f.bytes);
    ASSERT_EQ(rsrc_load(path.c_str()), 1) << host::aes::resource_error();
    const host::aes::rsc::Resource& r = *host::aes::loaded_resource();
    EXPECT_EQ(r.trees.size(), f.trees);
    EXPECT_EQ(r.objects.size(), f.objects);
    EXPECT_EQ(r.tedinfos.size(), f.tedinfos);
    EXPECT_EQ(r.iconblks.size(), f.iconblks);
    EXPECT_EQ(r.bitblks.size(), f.bitblks);
    EXPECT_EQ(r.free_strings.size(), f.strings);
    EXPECT_EQ(r.free_images.size(), f.images);
    void* p = nullptr;
    EXPECT_EQ(rsrc_gaddr(R_TREE, static_cast<int16_t>(f.trees - 1), &p), 1);
    EXPECT_EQ(rsrc_gaddr(R_TREE, static_cast<int16_t>(f.trees), &p), 0);
    EXPECT_EQ(rsrc_gaddr(R_STRING, static_cast<int16_t>(f.strings), &p), 0);

    // Volatile, so the sums have to be stored and the reads behind them are really made.
    volatile std::size_t sink = 0;
    std::size_t walked = 0;
    for (std::size_t t = 0; t < r.trees.size(); ++t) {
        const OBJECT* tr = r.trees[t];
        int count = r.tree_sizes[t];
        EXPECT_TRUE(tr[count - 1].ob_flags & LASTOB);
        std::vector<int> todo{0};
        // Marks an object when it is put on the list, so one reached a second time, by a loop or
        // from two parents, stops the test.
        std::vector<char> seen(count, 0);
        seen[0] = 1;
        int reached = 0;
        while (!todo.empty()) {
            int o = todo.back();
            todo.pop_back();
            ++reached;
            sink = sink + touch(tr[o]);
            // The last child's next link leads back to the parent, which ends the chain: with
            // children 1 and 2 under 0 it runs 1, 2, 0. A head of -1 means no children.
            for (int c = tr[o].ob_head; c != -1 && c != o; c = tr[c].ob_next) {
                // Checked before the loop reads the next link of c. ASSERT leaves the test at a
                // bad link, so the walk never indexes outside the tree and always ends.
                ASSERT_TRUE(c >= 0 && c < count && !seen[c]) << "tree " << t << " object " << c;
                seen[c] = 1;
                todo.push_back(c);
            }
        }
        // The walk visits no object twice, so equal numbers mean that none is cut off from the
        // root.
        EXPECT_EQ(reached, count) << "tree " << t;
        walked += count;
    }
    // Guards against a pass in which the loop had no trees to walk.
    EXPECT_GT(walked, 0u);
    for (const char* s : r.free_strings) sink = sink + std::strlen(s);
}

// The dot is not allowed in a test name, so DESKTOP.RSC runs as DESKTOP.
INSTANTIATE_TEST_SUITE_P(Files, RealFiles, ::testing::ValuesIn(kReal), [](const auto& info) {
    std::string n = info.param.name;
    return n.substr(0, n.find('.'));
});

}  // namespace
