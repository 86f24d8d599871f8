// libFuzzer entry for the resource loader.
#include <cstddef>
#include <cstdint>

#include "fuzz/rsc/rsrc_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return rsrc_fuzz_one(data, size);
}
