// The resource loader's fuzz entry, shared by the libFuzzer target and the
// deterministic mutation test.
//
//   rsrc_fuzz_one   check a file, build it, touch every byte the built form
//                   points at, and round-trip it through the readable source;
//                   then load it on a headless host, run the program's
//                   start-up checks and, when they pass, convert the About
//                   image and click through every dialog; aborts when a
//                   property fails
//   rsrc_fuzz_files_through_dialogs   how many files got as far as the dialogs
#pragma once

#include <cstddef>
#include <cstdint>

int rsrc_fuzz_one(const uint8_t* data, std::size_t size);
int rsrc_fuzz_files_through_dialogs();
