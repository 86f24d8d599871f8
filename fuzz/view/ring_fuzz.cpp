// Arbitrary bytes into the line ring; every invariant is checked after each.
// The first byte picks the line end (13 or 10) and the starting cursor column.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/settings.h"
#include "tests/view/ring_check.h"
#include "view/ring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    link_options.newline_char = (data[0] & 1) != 0 ? 10 : 13;
    int16_t start_col = static_cast<int16_t>((data[0] >> 1) % 80);
    vexa_test::ring_start(start_col);
    vexa_test::RingModel model;
    model.newline_char = link_options.newline_char;
    model.cursor = start_col;
    for (std::size_t i = 1; i < size; ++i) {
        ring_put_char(data[i]);
        model.put(data[i]);
        std::string fault = vexa_test::ring_fault(screen_ring);
        if (fault.empty()) fault = model.mismatch(screen_ring);
        if (!fault.empty()) {
            std::fprintf(stderr, "after byte %zu (%u): %s\n", i, data[i], fault.c_str());
            std::abort();
        }
    }
    return 0;
}
