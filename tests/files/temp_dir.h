// A fresh folder that is the working directory while it lives, so that
// "C:NAME" paths land in it; removed with everything in it afterwards.
#pragma once

#include <string>

namespace vexa_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The folder as a DOS path from the root: "C:\tmp\vexa-XXXXXX".
    std::string dos_path() const;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string old_cwd_;
};

// Whole-file helpers; read_file fails the test when the file is missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace vexa_test
