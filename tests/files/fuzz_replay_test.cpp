// The fuzz entries over a few thousand seeded random inputs, so every run
// of the suite (under the sanitizers) exercises them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/files/entries.h"

namespace {

using Entry = std::string (*)(const uint8_t*, std::size_t);

// Random inputs drawn mostly from the bytes that matter to the code under test.
std::vector<uint8_t> input(std::mt19937& rng, std::size_t max_size, const std::string& special) {
    std::uniform_int_distribution<std::size_t> size_of(0, max_size);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, special.size() - 1);
    std::vector<uint8_t> v(size_of(rng));
    for (uint8_t& b : v)
        b = any(rng) < 128 ? static_cast<uint8_t>(special[pick(rng)])
                           : static_cast<uint8_t>(any(rng));
    return v;
}

void run(Entry entry, int runs, std::size_t max_size, const std::string& special, unsigned seed) {
    std::mt19937 rng(seed);
    int failures = 0;
    for (int k = 0; k < runs && failures < 5; ++k) {
        std::vector<uint8_t> in = input(rng, max_size, special);
        std::string problem = entry(in.data(), in.size());
        if (!problem.empty()) {
            ++failures;
            ADD_FAILURE() << problem << " (input " << k << ", " << in.size() << " bytes)";
        }
    }
}

TEST(FuzzReplay, LineReader) {
    const std::string special("a \t\n\r\0\x1b\x7f\x85\xa0\xff", 11);
    run(vexa_fuzz::line_reader_entry, 1500, 1400, special, 1);
    // Long lines without line ends: cuts at every length.
    run(vexa_fuzz::line_reader_entry, 500, 600, "ab\t", 2);
}

TEST(FuzzReplay, FullPath) {
    run(vexa_fuzz::full_path_entry, 4000, 170, std::string("C:\\*?.AZ\0", 9), 3);
}

TEST(FuzzReplay, DosPath) {
    run(vexa_fuzz::dos_path_entry, 4000, 60, std::string("CcD:\\/.a\0", 9), 4);
}

}  // namespace
