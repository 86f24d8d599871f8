// Fuzz entries of the file subsystem: each runs one input and checks what
// must hold for every input; the answer is empty, or what went wrong.
// libFuzzer targets and a seeded test in tests/files share them.
//
//   line_reader_entry   the input is a file's bytes (the first one also picks
//                       the line length 2..80); lines as a transmission reads them
//   full_path_entry     the input fills selector_dir and selector_name
//   dos_path_entry      the input is a DOS path
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa_fuzz {

std::string line_reader_entry(const uint8_t* data, std::size_t size);
std::string full_path_entry(const uint8_t* data, std::size_t size);
std::string dos_path_entry(const uint8_t* data, std::size_t size);

}  // namespace vexa_fuzz
