#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "files/paths.h"
#include "fuzz/files/entries.h"

namespace vexa_fuzz {

std::string full_path_entry(const uint8_t* data, std::size_t size) {
    // The first byte splits the rest between the two buffers; what is left
    // of a buffer stays NUL-free when the input says so (its top bit).
    bool fill = size > 0 && (data[0] & 0x80);
    std::size_t split = size > 0 ? data[0] % 81 : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    split = std::min(split, size);
    std::memset(selector_dir, fill ? 'd' : 0, PATH_BUFFER);
    std::memset(selector_name, fill ? 'n' : 0, PATH_BUFFER);
    if (split > 0) std::memcpy(selector_dir, data, std::min<std::size_t>(split, PATH_BUFFER));
    if (size > split)
        std::memcpy(selector_name, data + split, std::min<std::size_t>(size - split, PATH_BUFFER));
    char dir_before[PATH_BUFFER], name_before[PATH_BUFFER];
    std::memcpy(dir_before, selector_dir, PATH_BUFFER);
    std::memcpy(name_before, selector_name, PATH_BUFFER);

    // Exactly 80 bytes on the heap, so a byte past them is caught.
    std::unique_ptr<char[]> out(new char[PATH_BUFFER]);
    std::memset(out.get(), 0x55, PATH_BUFFER);
    int16_t fits = build_full_path(out.get());

    if (std::memcmp(dir_before, selector_dir, PATH_BUFFER) ||
        std::memcmp(name_before, selector_name, PATH_BUFFER))
        return "the selector's buffers changed";
    if (fits != 0 && fits != 1) return "the result is not 0 or 1";
    if (!fits) return out[0] == 0 ? "" : "a refused path is not empty";

    std::size_t n = strnlen(out.get(), PATH_BUFFER);
    if (n == PATH_BUFFER) return "the joined path has no NUL";
    std::size_t name_len = strnlen(selector_name, PATH_BUFFER);
    if (name_len > n || std::memcmp(out.get() + n - name_len, selector_name, name_len))
        return "the path does not end with the name";
    // Before the name: a part of the directory, with a backslash added at most.
    std::string head(out.get(), n - name_len);
    std::string dir(selector_dir, strnlen(selector_dir, PATH_BUFFER));
    if (dir.compare(0, head.size(), head) != 0 && head != dir + "\\")
        return "the path does not start with the directory";
    if (head.find_first_of("*?") != std::string::npos) return "a wildcard stayed in the path";
    return "";
}

}  // namespace vexa_fuzz
