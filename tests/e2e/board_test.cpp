// Day one with a board, as a user meets it: the device as the only
// argument, an adapter found by "auto" (at once, or once exactly one is
// plugged in), a configuration file's profile with its start-up script, and
// what vexa says about a device it cannot use. socat pseudo-terminals with
// links in a folder of the test's own stand for the adapters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/bios/socat_device.h"
#include "tests/e2e/harness.h"

namespace {

using vexa_test::SocatDevice;

constexpr int LONG_MS = 60000;

// The port dialog is confirmed as soon as it is up.
const char confirm[] = "button OK\n";

class Board : public testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vexa-board-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        ASSERT_EQ(::mkdir(path("by-id").c_str(), 0755), 0);
    }
    void TearDown() override {
        if (runner_.joinable()) runner_.join();
        ::unsetenv("VEXA_TEST_BY_ID_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
    }

    // vexa headless on script.txt, with COM2 its own, in the background;
    // finish() waits for its end.
    void start(const std::string& script, const std::vector<std::string>& extra) {
        write("script.txt", script);
        std::vector<std::string> args = {"--headless", "--script",  path("script.txt"), "--com2",
                                         "loopback",   "--rsc-dir", VEXA_BINARY_DIR};
        args.insert(args.end(), extra.begin(), extra.end());
        runner_ =
            std::thread([this, args] { status_ = e2e::run_vexa(dir_, args, "", err_, LONG_MS); });
    }
    int finish() {
        runner_.join();
        return status_;
    }
    // What vexa has said on standard error so far.
    std::string err_now() const { return e2e::slurp(path("run-stderr.txt")); }
    // Whether standard error comes to hold text (bounded).
    bool err_says(const std::string& text) const {
        for (int i = 0; i < LONG_MS / 10; ++i) {
            if (err_now().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool wait_for(const std::string& name) const {
        struct stat st {};
        for (int i = 0; i < LONG_MS / 10 && ::stat(path(name).c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ::stat(path(name).c_str(), &st) == 0;
    }
    void release(const std::string& name) const { write(name, ""); }

    std::string dir_;
    std::thread runner_;
    int status_ = -1;
    std::string err_;
};

TEST_F(Board, TheDeviceAsTheOnlyArgumentTalksAtOnce) {
    SocatDevice board(path("ttyBOARD"));
    ASSERT_TRUE(board.plug_in());
    start(std::string(confirm) + "type \"hi\"\nkey Return\nawait done\n", {board.link()});
    EXPECT_EQ(board.read_until('\n', LONG_MS), "hi\r\n") << err_now();
    release("done");
    EXPECT_EQ(finish(), 0) << err_;
    EXPECT_NE(err_.find("COM1: " + board.link() + " 9600 8N1\n"), std::string::npos) << err_;
}

// "auto" takes the one adapter plugged in; with none or two it says so and
// opens the one that is left once exactly one is there.
TEST_F(Board, AutoTakesTheOneAdapterPluggedIn) {
    struct Case {
        int plugged;        // adapters in the folder at start
        const char* waits;  // what vexa says while it waits; nullptr: it does not
    };
    const Case cases[] = {
        {1, nullptr},
        {0, "COM1: auto: no USB serial adapter is plugged in (none in "},
        {2, "COM1: auto: 2 USB serial adapters are plugged in ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugged);
        ::setenv("VEXA_TEST_BY_ID_DIR", path("by-id").c_str(), 1);
        SocatDevice a(path("by-id/usb-Maker_A-if00")), b(path("by-id/usb-Maker_B-if00"));
        ASSERT_TRUE(c.plugged < 1 || a.plug_in());
        ASSERT_TRUE(c.plugged < 2 || b.plug_in());
        // While it waits, the port dialog's OK brings up an alert that says
        // so; once it shows, the test plugs or pulls and the script closes it.
        std::string script = confirm;
        if (c.waits)
            script += e2e::shows("USB serial adapter") +
                      "snapshot waiting.png\n"
                      "await plugged\nbutton OK\n";
        script += "type \"hi\"\nkey Return\nawait done\n";
        for (const char* name : {"waiting.png", "plugged", "done"}) std::remove(path(name).c_str());
        start(script, {"auto"});
        if (c.waits) {
            EXPECT_TRUE(err_says(c.waits)) << err_now();
            ASSERT_TRUE(wait_for("waiting.png")) << err_now();
            if (c.plugged == 0) {
                ASSERT_TRUE(a.plug_in());
            } else {
                b.pull_out();
            }
            release("plugged");
        }
        EXPECT_EQ(a.read_until('\n', LONG_MS), "hi\r\n") << err_now();
        release("done");
        EXPECT_EQ(finish(), 0) << err_;
        EXPECT_NE(err_.find("COM1: auto: " + a.link() +
                            ", the one USB serial adapter plugged in\n"
                            "COM1: " +
                            a.link() + " 9600 8N1\n"),
                  std::string::npos)
            << err_;
        EXPECT_EQ(err_.find(" back,"), std::string::npos) << err_;  // never open before
        ::unsetenv("VEXA_TEST_BY_ID_DIR");
    }
}

// The start-up script the README gives (confirm the port dialog, no line
// feed after CR, typed text not shown as a board echoes it, the window
// full): the indented block after the paragraph that introduces it.
std::string readme_start_up() {
    const std::string text = e2e::slurp(VEXA_SOURCE_DIR "/README.md");
    const std::size_t intro = text.find("This start-up script");
    if (intro == std::string::npos) return {};
    std::size_t at = text.find("\n\n", intro);
    std::string script;
    while (at != std::string::npos && text.compare(at + 2, 4, "    ") == 0) {
        const std::size_t end = text.find('\n', at + 2);
        script += text.substr(at + 6, end - at - 6) + "\n";
        at = text[end + 1] == '\n' ? std::string::npos : end - 1;
    }
    return script;
}

TEST_F(Board, AProfileSetsTheRateAndRunsItsStartUpScript) {
    struct Case {
        std::vector<std::string> extra;
        int rate;
    };
    const Case cases[] = {
        {{"--profile", "esp32"}, 115200},
        {{"--profile", "esp32", "--baud1", "57600"}, 57600},  // the command line wins
    };
    ASSERT_EQ(::mkdir(path("config").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("config/vexa").c_str(), 0755), 0);
    write("config/vexa/vexa.conf",
          "# every start\n"
          "baud1 9600\n"
          "\n"
          "[uno]\n"
          "baud1 9600\n"
          "[esp32]\n"
          "  baud1 115200  \n"
          "script start.txt\n");
    // The profile's script lies beside the file, wherever vexa starts.
    const std::string start_up = readme_start_up();
    ASSERT_NE(start_up.find("menu Settings \"Line options...\"\n"), std::string::npos) << start_up;
    // Once the board has what was typed, it answers; the picture is taken
    // when the answer shows, after anything typed would have shown.
    write("config/vexa/start.txt", start_up + "type \"hi\"\nkey Return\ntype \"!\"\n" +
                                       e2e::shows("ok") + "snapshot started.png\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
        SocatDevice board(path("ttyBOARD"));
        ASSERT_TRUE(board.plug_in());
        std::vector<std::string> args = {"--rsc-dir", VEXA_BINARY_DIR, "--headless"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(board.link());
        runner_ =
            std::thread([this, args] { status_ = e2e::run_vexa(dir_, args, "", err_, LONG_MS); });
        EXPECT_EQ(board.read_until('!', LONG_MS), "hi\r!");  // no LF after the CR
        ASSERT_TRUE(board.write_all("ok"));
        EXPECT_EQ(finish(), 0) << err_;
        EXPECT_NE(err_.find("COM1: " + board.link() + " " + std::to_string(c.rate) + " 8N1\n"),
                  std::string::npos)
            << err_;
        e2e::Screen s;
        ASSERT_TRUE(s.load(path("started.png")));  // beside vexa, as a script's files are
        int x, top;
        EXPECT_FALSE(s.find("hi", x, top));  // what was typed is not shown
        ASSERT_TRUE(s.find("Talk mode", x, top));
        EXPECT_LT(x, 16);  // the window is full: its info line starts at the left edge
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// Each port takes its own rate only.
TEST_F(Board, EachRateOptionSetsItsOwnPortOnly) {
    struct Case {
        const char* option;
        int com1, com2;
    };
    const Case cases[] = {{"--baud1", 115200, 9600}, {"--baud2", 9600, 115200}};
    write("script.txt", "quit\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::string err;
        EXPECT_EQ(
            e2e::run_vexa(dir_,
                          {"--headless", "--script", path("script.txt"), "--rsc-dir",
                           VEXA_BINARY_DIR, "--com1", "pty", "--com2", "pty", c.option, "115200"},
                          "", err, LONG_MS),
            0)
            << err;
        for (int port : {1, 2}) {
            const std::string name = "COM" + std::to_string(port) + ": ";
            const std::size_t at = err.find(name + "/dev/pts/");
            ASSERT_NE(at, std::string::npos) << err;
            const std::string line = err.substr(at, err.find('\n', at) - at);
            EXPECT_NE(line.find(" " + std::to_string(port == 1 ? c.com1 : c.com2) + " 8N1"),
                      std::string::npos)
                << line;
        }
    }
}

// What vexa says about a device it cannot use, and about any path it
// echoes: control bytes escaped, a path of a megabyte cut short.
TEST_F(Board, EveryUnusableDeviceGetsItsOwnAdvice) {
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    write("file.txt", "not a device\n");
    write("script.txt", "quit\n");
    write("snap.txt", "snapshot \"/nonexistent/\x1b.png\"\n");
    const std::string odd = path("no\x1b[31m\a");
    // As long as one argument may be (the kernel takes 128 KiB at most).
    const std::string huge = "/" + std::string(100000, 'x');
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--com1", path("folder")},
         0,
         "cannot open " + path("folder") +
             ": Is a directory; it is "
             "a folder; give a serial device in it"},
        {{"--com1", path("file.txt")},
         0,
         "it is a regular file, not a device; give a serial "
         "device such as /dev/ttyUSB0"},
        {{"--com1", odd}, 0, "cannot open " + path("no\\x1B[31m\\x07") + ": No such file"},
        {{"--com1", huge}, 0, "cannot open /xxxxxxxx"},
        {{"--com1", "pty", "--trace", odd + "/t"},
         2,
         "cannot record the trace in " + path("no\\x1B[31m\\x07/t")},
        {{"--com1", "pty", "--rsc-dir", odd}, 1, path("no\\x1B[31m\\x07") + "/VEXA.RSC"},
        {{"--com1", "pty", "--trace", huge}, 2, "cannot record the trace in /xxxx"},
        {{"--com1", "pty", "--log", odd + "/l"},
         2,
         "cannot write the line log " + path("no\\x1B[31m\\x07/l")},
        {{"--com1", "pty", "--script", path("snap.txt")},
         2,
         "snap.txt:1: snapshot /nonexistent/\\x1B.png failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"--headless", "--script", path("script.txt"), "--rsc-dir",
                                         VEXA_BINARY_DIR};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(e2e::run_vexa(dir_, args, "", err, LONG_MS), c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 2000);
        for (char ch : err)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << err;
        EXPECT_LT(err.size(), 4000u);  // a long path is shown once, cut short
    }
}

// A pseudo-terminal belongs to the user who made it: only they (and root)
// may open it, whatever group it has.
TEST_F(Board, SomeoneElsesPseudoTerminalIsToldAsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user than the pty's owner";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    SocatDevice theirs(path("ttyTHEIRS"));  // root's
    ASSERT_TRUE(theirs.plug_in());
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    write("script.txt", "quit\n");
    ASSERT_EQ(::chmod(path("script.txt").c_str(), 0644), 0);
    const std::string err_path = path("nobody-stderr.txt");
    std::vector<std::string> text = {VEXA_BINARY_DIR "/vexa", "--headless", "--script",
                                     path("script.txt"),      "--rsc-dir",  VEXA_BINARY_DIR,
                                     "--no-config",           theirs.link()};
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || ::dup2(e, 2) < 0 || ::chdir(dir_.c_str()) != 0 ||
            ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    EXPECT_EQ(e2e::wait_child(pid, LONG_MS), 0);
    const std::string err = e2e::slurp(err_path);
    EXPECT_NE(err.find("Permission denied; it is a pseudo-terminal of user root, and only root "
                       "may open it; give one of your own, or 'pty' for a new one"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("; only root may open it"), std::string::npos) << err;  // the advice before
}

}  // namespace
