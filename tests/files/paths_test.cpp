// Joining the file selector's directory and name into one path.
#include "files/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Clears the whole buffer first, so nothing of a longer earlier text remains behind the new one.
// The size check leaves room for at least one NUL and returns before the buffer is touched.
void set(char* buffer, const std::string& text) {
    ASSERT_LT(text.size(), static_cast<std::size_t>(PATH_BUFFER));
    std::memset(buffer, 0, PATH_BUFFER);
    std::memcpy(buffer, text.data(), text.size());
}

// build_full_path into a buffer with guard bytes behind its 80.
struct Joined {
    int16_t result;
    std::string path;
    bool guard_intact;
};
Joined join() {
    char out[PATH_BUFFER + 16];
    // A nonzero filler: a missing NUL is not hidden by memory that happened to be zero, and a
    // write past the buffer changes a guard byte.
    std::memset(out, 0x5A, sizeof out);
    Joined j;
    j.result = build_full_path(out);
    // strnlen stops at the buffer's end, so a result without a NUL comes back as 80 characters
    // instead of running on into the guard.
    j.path = std::string(out, strnlen(out, PATH_BUFFER));
    j.guard_intact = true;
    for (std::size_t k = PATH_BUFFER; k < sizeof out; ++k) j.guard_intact &= out[k] == 0x5A;
    return j;
}

// With a wildcard, the directory is cut back to just after the last backslash or colon before it:
// "C:\DATA\A*.TXT" leaves "C:\DATA\". Without one, a backslash is added unless the text already
// ends in one. Hence "C:*.*" gives "C:FILE.TXT" but "C:" gives "C:\FILE.TXT".
TEST(FullPath, JoinsDirectoryAndName) {
    struct {
        const char* dir;
        const char* name;
        const char* path;
    } cases[] = {
        {"C:*.*", "FILE.TXT", "C:FILE.TXT"},
        {"C:\\DATA\\*.*", "FILE.TXT", "C:\\DATA\\FILE.TXT"},
        {"C:\\DATA\\A*.TXT", "FILE.TXT", "C:\\DATA\\FILE.TXT"},
        {"C:\\DATA", "FILE.TXT", "C:\\DATA\\FILE.TXT"},
        {"C:\\DATA\\", "FILE.TXT", "C:\\DATA\\FILE.TXT"},
        {"*.*", "FILE.TXT", "FILE.TXT"},
        {"C:\\DATA\\A?.TXT", "FILE.TXT", "C:\\DATA\\FILE.TXT"},
        {"C:SUB\\*.*", "NOTE.TXT", "C:SUB\\NOTE.TXT"},
        {"C:\\A\\B*\\C\\*.*", "X", "C:\\A\\X"},  // the first wildcard's component and after
        {"C:", "FILE.TXT", "C:\\FILE.TXT"},
        {"", "FILE.TXT", "\\FILE.TXT"},
        {"C:*.*", "", "C:"},
    };
    for (auto& c : cases) {
        set(selector_dir, c.dir);
        set(selector_name, c.name);
        Joined j = join();
        EXPECT_EQ(j.result, 1) << c.dir;
        EXPECT_EQ(j.path, c.path) << c.dir;
        EXPECT_EQ(std::string(selector_dir), c.dir);  // the inputs stay as they were
    }
}

TEST(FullPath, APathThatDoesNotFitIsRefusedNotCut) {
    // 64 and 15 make 79 characters, and the NUL takes the 80th byte; with a name of 16 there is no
    // room left for it.
    const std::string dir = "C:\\" + std::string(60, 'D') + "\\*.*";  // prefix of 64 characters
    struct {
        const char* what;
        std::string name;
        int16_t result;
    } cases[] = {
        {"79 characters fit", std::string(15, 'n'), 1},
        {"80 do not", std::string(16, 'n'), 0},
        {"far too long", std::string(79, 'n'), 0},
    };
    for (auto& c : cases) {
        set(selector_dir, dir);
        set(selector_name, c.name);
        Joined j = join();
        EXPECT_EQ(j.result, c.result) << c.what;
        // A refused path leaves an empty string, not the part that would have fitted.
        EXPECT_EQ(j.path, c.result ? dir.substr(0, 64) + c.name : "") << c.what;
        EXPECT_TRUE(j.guard_intact) << c.what;
    }

    // A directory of 79 characters without a wildcard needs a backslash and a name.
    set(selector_dir, "C:\\" + std::string(76, 'D'));
    set(selector_name, "X");
    EXPECT_EQ(join().result, 0);
    set(selector_dir, "C:\\" + std::string(74, 'D'));
    // 77 characters, the backslash and the name make 79, the longest path that fits.
    EXPECT_EQ(join().path, "C:\\" + std::string(74, 'D') + "\\X");

    // Buffers that hold no NUL at all.
    std::memset(selector_dir, 'D', PATH_BUFFER);
    // The search for the end of the directory must stop at the buffer's size by itself.
    Joined j = join();
    EXPECT_EQ(j.result, 0);
    EXPECT_TRUE(j.guard_intact);
    set(selector_dir, "C:*.*");
    // Now the directory is fine and only the name lacks its end, so the length check on the name
    // is tested alone.
    std::memset(selector_name, 'n', PATH_BUFFER);
    j = join();
    EXPECT_EQ(j.result, 0);
    EXPECT_EQ(j.path, "");
    EXPECT_TRUE(j.guard_intact);
}

// Drives count from 0 for A, so C is 2.
TEST(FullPath, CurrentDriveIsC) { EXPECT_EQ(current_drive(), 2); }

}  // namespace
