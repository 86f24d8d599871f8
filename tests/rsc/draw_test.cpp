// Every tree of VEXA.RSC and of the real PC GEM files drawn with objc_draw
// on the headless screen: nothing is read outside what the loader built
// (the sanitizer watches), and the trees put pixels on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gem/aes.h"
#include "host/aes/resource.h"
#include "host/vdi/framebuffer.h"
#include "tests/rsc/rsc_test_util.h"
#include "tests/support/host_fixture.h"

namespace {

// Draws each tree on a white screen; returns the black pixels of each.
std::vector<long> draw_all(const std::string& path) {
    std::vector<long> black;
    EXPECT_EQ(rsrc_load(path.c_str()), 1) << host::aes::resource_error();
    host::Framebuffer& fb = host::screen();
    for (int16_t t = 0;; ++t) {
        OBJECT* tree = nullptr;
        if (!rsrc_gaddr(R_TREE, t, &tree)) break;
        std::memset(fb.data(), 0, static_cast<std::size_t>(fb.stride()) * fb.height());
        EXPECT_EQ(objc_draw(tree, 0, MAX_DEPTH, 0, 0, static_cast<int16_t>(fb.width()),
                            static_cast<int16_t>(fb.height())),
                  1);
        long n = 0;
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) n += fb.pixel(x, y);
        black.push_back(n);
    }
    return black;
}

TEST(Draw, EveryTreeOfVexaShows) {
    vexa_test::start_headless_host();
    std::vector<long> black = draw_all(rsc_test::built_path());
    ASSERT_EQ(black.size(), 4u);
    for (std::size_t t = 0; t < black.size(); ++t) EXPECT_GT(black[t], 0) << "tree " << t;
    rsrc_free();
}

TEST(Draw, EveryTreeOfTheRealFilesDraws) {
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    vexa_test::start_headless_host();
    for (const char* name : rsc_test::kRealFiles) {
        SCOPED_TRACE(name);
        std::vector<long> black = draw_all(rsc_test::real_dir() + "/" + name);
        EXPECT_FALSE(black.empty());
        long shown = 0;
        for (long n : black) shown += n > 0;
        // Trees may hide parts, but each file is mostly visible.
        EXPECT_GE(shown * 2, static_cast<long>(black.size()));
    }
    rsrc_free();
}

}  // namespace
