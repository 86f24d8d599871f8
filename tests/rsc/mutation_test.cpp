// The fuzz entry of the loader, run over a fixed series of damaged copies of
// VEXA.RSC and the real PC GEM files: byte flips, truncations, and offsets
// and counts poked to the edges of the file. The entry aborts when a checked
// file does not walk or round-trip; the sanitizer catches any read outside.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/rsc/rsrc_entry.h"
#include "gem/aes.h"
#include "host/aes/resource.h"
#include "tests/rsc/rsc_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> vexa_seed() { return {rsc_test::read_bytes(rsc_test::built_path())}; }

std::vector<Bytes> real_seeds() {
    std::vector<Bytes> s;
    for (const char* name : rsc_test::kRealFiles)
        s.push_back(rsc_test::read_bytes(rsc_test::real_dir() + "/" + name));
    return s;
}

// Places worth poking: header words, and the LONG offsets of the tables and objects.
std::vector<std::size_t> offset_fields(const Bytes& b) {
    std::vector<std::size_t> at;
    for (std::size_t w = 0; w < 36; w += 2) at.push_back(w);
    auto table = [&](int off_word, int count_word, std::size_t size, std::size_t stride,
                     std::initializer_list<std::size_t> fields) {
        std::size_t off = rsc_test::word(b, off_word), n = rsc_test::word(b, count_word);
        for (std::size_t i = 0; i < n && off + (i + 1) * size <= b.size(); ++i)
            for (std::size_t f : fields) at.push_back(off + i * stride + f);
    };
    table(2, 20, 24, 24, {0, 2, 4, 12, 14});  // links and ob_spec
    table(4, 24, 28, 28, {0, 4, 8});          // TEDINFO strings
    table(6, 26, 34, 34, {0, 4, 8, 22, 24});  // ICONBLK bitmaps and size
    table(8, 28, 14, 14, {0, 4, 6});          // BITBLK bitmap and size
    table(10, 30, 4, 4, {0});                 // free strings
    table(18, 22, 4, 4, {0});                 // tree index
    return at;
}

Bytes mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    std::vector<std::size_t> fields = offset_fields(seed);
    int steps = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < steps && !b.empty(); ++s) {
        uint32_t size = static_cast<uint32_t>(b.size());
        switch (rng() % 5) {
            case 0: b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
            case 1: b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: b.resize(rng() % b.size()); break;
            default: {
                std::size_t at = fields[rng() % fields.size()];
                if (at + 2 > b.size()) break;
                const uint32_t edges[] = {
                    0,        1,        size - 1, size,
                    size + 1, size / 2, 0xFFFF,   static_cast<uint32_t>(rng() % (size + 64))};
                uint32_t v = edges[rng() % 8];
                b[at] = static_cast<uint8_t>(v);
                b[at + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    return b;
}

void mutate_and_load(const std::vector<Bytes>& base) {
    for (const Bytes& b : base) ASSERT_FALSE(b.empty()) << "a seed file is missing or empty";
    std::mt19937 rng(20261222);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) {
        Bytes b = mutate(base[i % base.size()], rng);
        rsc_test::ExactCopy copy(b);
        rsrc_fuzz_one(copy.data.get(), copy.size);
        // The same bytes through the AES's own entry point.
        if (host::aes::resource_load_bytes({copy.data.get(), copy.size}))
            ++accepted;
        else
            ++refused;
    }
    rsrc_free();
    // Both outcomes must occur, or the mutations test nothing.
    EXPECT_GT(accepted, 50) << refused << " refused";
    EXPECT_GT(refused, 50) << accepted << " accepted";
}

void seeds_pass(const std::vector<Bytes>& base) {
    for (const Bytes& b : base) {
        rsc_test::ExactCopy copy(b);
        rsrc_fuzz_one(copy.data.get(), copy.size);
        EXPECT_EQ(host::aes::resource_load_bytes({copy.data.get(), copy.size}), 1)
            << host::aes::resource_error();
    }
    rsrc_free();
}

TEST(Mutations, NeverReadOutsideAndAcceptedFilesHold) {
    const int before = rsrc_fuzz_files_through_dialogs();
    mutate_and_load(vexa_seed());
    // Enough of VEXA's own damaged files pass its checks to reach the dialogs.
    EXPECT_GT(rsrc_fuzz_files_through_dialogs() - before, 50);
}

TEST(Mutations, OfTheRealFilesNeverReadOutsideAndAcceptedFilesHold) {
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    mutate_and_load(real_seeds());
}

TEST(Mutations, SeedsThemselvesPass) { seeds_pass(vexa_seed()); }

TEST(Mutations, TheRealFilesThemselvesPass) {
    if (!rsc_test::have_real_files()) GTEST_SKIP() << "no test data at " << rsc_test::real_dir();
    seeds_pass(real_seeds());
}

}  // namespace
