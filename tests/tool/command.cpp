/*
 * Runs a child process with fork and exec and collects what it printed through files in a
 * temporary folder. Since the output goes to files and not to pipes, run can wait for the child to
 * end and only then read both streams, with no pipe that could fill up and block it. The folder is
 * removed when run returns, so both files are read before that.
 */
#include "tests/tool/command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tooltest {

Result run(const std::vector<std::string>& argv, const std::string& cwd,
           const std::vector<std::string>& env) {
    Result r;
    TempDir io;
    std::string out_path = io / "out", err_path = io / "err";
    pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        // _exit runs no destructors, so a failing child does not remove the io folder the parent
        // still needs. Status 126 means the set-up here failed, 127 below that the exec did.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Set before execvp, so a PATH given in env also decides where args[0] is found.
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return r;
    // A child ended by SIGTERM (15), for example, gives 143.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

TempDir::TempDir() {
    char templ[] = "/tmp/vexa-tool-XXXXXX";
    if (::mkdtemp(templ)) path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace tooltest
