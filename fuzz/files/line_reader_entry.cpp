/*
 * Feeds arbitrary bytes to the line reader as a file and checks what it returns. The first byte
 * sets the line length; the rest go into a scratch file, opened under a DOS-style path and read to
 * its end. Each line is checked for its bounds and filling, then the non-blank bytes of all lines
 * are compared with the input's. The returned string is empty when every rule held.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "files/transfer.h"
#include "fuzz/files/entries.h"

namespace vexa_fuzz {
namespace {

// One scratch file for every run, removed at exit. Its name lives in plain
// storage, so the exit handler never sees a destroyed string.
char scratch_name[4096];

void remove_scratch() { unlink(scratch_name); }

std::string scratch_file() {
    if (scratch_name[0] == 0) {
        std::string p = (std::filesystem::temp_directory_path() / "vexa-lines-XXXXXX").string();
        // A path too long for the buffer is returned without creating a file, so write_all fails
        // to open it.
        if (p.size() >= sizeof scratch_name) return p;
        std::memcpy(scratch_name, p.c_str(), p.size() + 1);
        int fd = mkstemp(scratch_name);
        if (fd >= 0) close(fd);
        std::atexit(remove_scratch);
    }
    return scratch_name;
}

std::string dos_form(const std::string& host_path) {
    std::string d = "C:" + host_path;
    for (char& c : d)
        if (c == '/') c = '\\';
    return d;
}

bool write_all(const std::string& path, const uint8_t* data, std::size_t size) {
    // There is no O_CREAT, so mkstemp must have made the file; O_TRUNC drops what a longer earlier
    // input left.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == size;
}

// Bit 7 is ignored in the control test: 0x8D masks to 13 and is dropped, 0xE4 masks to 0x64 and is
// kept.
bool is_kept(unsigned char b) { return b != 9 && b != 10 && (b & 0x7F) >= 32; }

}  // namespace

std::string line_reader_entry(const uint8_t* data, std::size_t size) {
    int16_t len = 80;
    if (size > 0) {
        // Gives 2 to 80, never more than the line buffer: byte 78 gives 80, byte 79 gives 2 again.
        len = static_cast<int16_t>(2 + data[0] % 79);
        ++data;
        --size;
    }
    if (!write_all(scratch_file(), data, size)) return "cannot write the scratch file";
    if (transfer_file.is_open) tf_close(transfer_file.handle);
    if (tf_open_read(dos_form(scratch_file()).c_str(), 0) < 0)
        return "cannot open the scratch file";

    // What must come back: every kept byte but the blanks (TABs make blanks
    // of their own), in order.
    std::string expected, got;
    std::size_t line_ends = 0;
    for (std::size_t k = 0; k < size; ++k) {
        if (is_kept(data[k]) && data[k] != ' ') expected += static_cast<char>(data[k]);
        if (data[k] == 10) ++line_ends;
    }

    std::string problem;
    std::size_t lines = 0;
    char line[80];
    while (tf_at_end(transfer_file.handle) == 0) {
        if (lines > size + 1) {
            problem = "the reader does not come to an end";
            break;
        }
        // The non-zero fill exposes bytes the reader left unwritten and serves as a guard just
        // behind len.
        std::memset(line, 0x55, sizeof line);
        tf_read_line(transfer_file.handle, line, len);
        ++lines;
        // Without a NUL strnlen returns len itself, which the next test catches.
        std::size_t n = strnlen(line, static_cast<std::size_t>(len));
        if (n > static_cast<std::size_t>(len - 1)) problem = "a line has no NUL in its length";
        for (std::size_t k = n; k < static_cast<std::size_t>(len); ++k)
            if (line[k] != 0) problem = "a line is not NUL-filled to its length";
        if (len < 80 && line[len] != 0x55) problem = "the reader wrote past the length";
        for (std::size_t k = 0; k < n; ++k) {
            unsigned char b = static_cast<unsigned char>(line[k]);
            if (!is_kept(b)) problem = "a control byte came through";
            if (b != ' ') got += static_cast<char>(b);
        }
        if (!problem.empty()) break;
    }
    if (problem.empty() && got != expected) problem = "kept bytes were lost, added or reordered";
    // The text after the last line end counts as a line even when empty, so "a\n" needs two reads
    // and an empty file one.
    if (problem.empty() && lines < line_ends + 1) problem = "fewer lines than line ends";
    if (problem.empty() && transfer_file.read_error) problem = "a plain end was taken for an error";
    tf_close(transfer_file.handle);
    return problem;
}

}  // namespace vexa_fuzz
