// The resource loader's fuzz entry, shared by the libFuzzer target and the
// deterministic mutation test.
//
//   rsrc_fuzz_one   check a file, build it, touch every byte the built form
//                   points at, and round-trip it through the readable source;
//                   aborts when a property fails
#pragma once

#include <cstddef>
#include <cstdint>

int rsrc_fuzz_one(const uint8_t* data, std::size_t size);
