// Helpers of the resource tests: files, words, and the test data folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace rsc_test {

// A file that cannot be opened gives an empty vector and no error, so callers test for emptiness.
inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string source_path() { return std::string(VEXA_SOURCE_DIR) + "/rsc/vexa.rsrc"; }
inline std::string built_path() { return std::string(VEXA_BINARY_DIR) + "/VEXA.RSC"; }
inline std::string real_dir() { return std::string(VEXA_TESTDATA_DIR) + "/gem-rsc"; }
inline bool have_real_files() { return std::filesystem::is_directory(real_dir()); }

inline const char* const kRealFiles[] = {"DESKTOP.RSC", "EDICON.RSC", "GEM.RSC", "GEMSET.RSC",
                                         "SYSFONT.RSC"};

// Words are stored low byte first: the bytes 34 12 read as 0x1234. There is no range check, so off
// + 1 must lie inside b.
inline uint16_t word(const std::vector<uint8_t>& b, std::size_t off) {
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline void set_word(std::vector<uint8_t>& b, std::size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Low word first. The high word is widened before the shift, because a uint16_t promotes to int
// and a value of 0x8000 or more shifted by 16 would not fit in it.
inline uint32_t dword(const std::vector<uint8_t>& b, std::size_t off) {
    return word(b, off) | (static_cast<uint32_t>(word(b, off + 2)) << 16);
}
inline void set_dword(std::vector<uint8_t>& b, std::size_t off, uint32_t v) {
    set_word(b, off, static_cast<uint16_t>(v & 0xFFFF));
    set_word(b, off + 2, static_cast<uint16_t>(v >> 16));
}

// A heap copy of exactly the file's length, so that the sanitizer reports any
// read one byte past its end.
struct ExactCopy {
    // An empty input still allocates one byte, so data is not null, while size stays 0. The copy
    // is skipped then, since memcpy must not be given the null pointer an empty vector may return.
    explicit ExactCopy(const std::vector<uint8_t>& b)
        : size(b.size()), data(new uint8_t[b.empty() ? 1 : b.size()]) {
        if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
    }
    std::size_t size;
    std::unique_ptr<uint8_t[]> data;
};

}  // namespace rsc_test
