/*
 * Creates a uniquely named folder, makes it the working directory, and on destruction goes back
 * and deletes it. The working directory belongs to the whole process, so of two such objects the
 * later one must end first. The two file helpers take host paths, not DOS ones.
 */
#include "tests/files/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexa_test {

TempDir::TempDir() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexa-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real name.
    char* made = mkdtemp(tmpl.data());
    if (!made) ADD_FAILURE() << "mkdtemp failed";
    path_ = std::filesystem::canonical(tmpl).string();
    if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
}

TempDir::~TempDir() {
    // Leave the folder before deleting it.
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    std::error_code ec;
    // Gives the owner's rights back in case a test took them from the folder. Errors go to ec, so
    // the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::dos_path() const {
    std::string d = "C:" + path_;
    for (char& c : d)
        if (c == '/') c = '\\';
    return d;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace vexa_test
