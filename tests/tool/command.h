// Running a command to its end for tests of the program as a user's shell
// meets it: its exit status and everything it printed.
//
//   run          a command (searched in PATH) in a folder, with extra
//                environment settings; stdin is /dev/null
//   TempDir      a fresh folder under /tmp, removed with everything in it
//   slurp/spit   a whole file read or written
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct Result {
    int status = -1;  // exit status, 128 + the signal that ended it, -1 if it never ran
    std::string out, err;
};

// env: "NAME=VALUE" settings added to the test's environment.
Result run(const std::vector<std::string>& argv, const std::string& cwd = "",
           const std::vector<std::string>& env = {});

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& text);

}  // namespace tooltest
