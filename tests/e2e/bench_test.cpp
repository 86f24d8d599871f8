// A board on the bench, as the real binary meets it: scripts that wait for
// a prompt and answer it, the line log of it all, and what goes wrong (a
// prompt that never comes, a log that cannot be written).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/bios/log_reader.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::VexaRun;
using vexa_test::LogRecord;

constexpr int LONG_MS = 60000;

const char opening[] = "button OK\n";  // `button` waits for the port dialog

std::vector<LogRecord> read_log(const std::string& path) {
    std::vector<LogRecord> log;
    std::string error;
    EXPECT_TRUE(vexa_test::read_log(e2e::slurp(path), log, error)) << error;
    return log;
}

// Waits until the log holds want among COM1's received bytes.
bool logged(const std::string& path, const std::string& want) {
    for (int i = 0; i < LONG_MS / 10; ++i) {
        std::vector<LogRecord> log;
        std::string error;
        if (vexa_test::read_log(e2e::slurp(path), log, error) &&
            vexa_test::log_stream(log, "COM1", "RX").find(want) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

// The prompt comes in two pieces, the second only once VEXA has read the
// first (the log shows it); the script answers it, and waits for the reply.
TEST(OnTheBench, ExpectWaitsForAPromptInTwoPiecesAndSendAnswersIt) {
    VexaRun run;
    ASSERT_TRUE(run.start(std::string(opening) + "expect \"=>\" 60000\n"
                                                 "send \"version\\r\"\n"
                                                 "expect \"U-Boot\" 60000\n"
                                                 "snapshot done.png\n",
                          {"--log", "line.log", "--log-time", "mono"}))
        << run.stderr_text();
    ASSERT_TRUE(run.write_peer("booting\r\n="));
    ASSERT_TRUE(logged(run.path("line.log"), "booting\r\n=")) << run.stderr_text();
    ASSERT_TRUE(run.write_peer("> "));
    ASSERT_TRUE(run.wait_peer("version\r", LONG_MS)) << run.stderr_text();
    ASSERT_TRUE(run.write_peer("version\r\nU-Boot 2027.01\r\n=> "));
    ASSERT_TRUE(run.wait_for_file("done.png", LONG_MS)) << run.stderr_text();
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();

    const std::vector<LogRecord> log = read_log(run.path("line.log"));
    EXPECT_EQ(vexa_test::log_stream(log, "COM1", "RX"),
              "booting\r\n=> version\r\nU-Boot 2027.01\r\n=> ");
    // The text the script sent is one record.
    std::vector<std::string> sent;
    for (const LogRecord& r : log)
        if (r.kind == "TX") sent.push_back(r.bytes);
    EXPECT_EQ(sent, std::vector<std::string>{"version\r"});
}

// A prompt that never comes ends the run with status 3, naming the line,
// the text and the last 200 bytes received, escaped.
TEST(OnTheBench, APromptThatNeverComesEndsTheRunWithStatus3) {
    VexaRun run;
    ASSERT_TRUE(run.start(std::string(opening) + "expect \"ready\" 60000\n"
                                                 "expect \"login:\" 300\n"
                                                 "snapshot never.png\n"))
        << run.stderr_text();
    std::string noise;
    for (int i = 0; noise.size() < 300; ++i) noise += "line " + std::to_string(i) + "\r\n";
    noise += "\x01\"\\ ready";
    ASSERT_TRUE(run.write_peer(noise));
    EXPECT_EQ(run.wait_exit(LONG_MS), 3) << run.stderr_text();
    std::string tail;
    for (unsigned char c : noise.substr(noise.size() - 200)) {
        if (c == '\r')
            tail += "\\r";
        else if (c == '\n')
            tail += "\\n";
        else if (c == '"' || c == '\\')
            tail += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20)
            tail += "\\x0" + std::to_string(c);
        else
            tail += static_cast<char>(c);
    }
    EXPECT_NE(run.stderr_text().find(run.path("script.txt") +
                                     ":3: expect: \"login:\" did not come on COM1 within 300 "
                                     "ms; the last bytes received: \"" +
                                     tail + "\"\n"),
              std::string::npos)
        << run.stderr_text();
    EXPECT_FALSE(run.wait_for_file("never.png", 0)) << "the script went on";
}

// A log that reaches the size limit is told once and ends there; the
// program runs on to the end of its script.
TEST(OnTheBench, ALogThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
    VexaRun run;
    run.limit_file_size(4096);
    ASSERT_TRUE(
        run.start(std::string(opening) + "expect \"the end\" 60000\n", {"--log", "line.log"}))
        << run.stderr_text();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(run.write_peer(std::string(1000, 'x') + "\r\n"));
    ASSERT_TRUE(run.write_peer("the end"));
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    const std::string told = run.stderr_text();
    const std::string message =
        "vexa: the line log line.log could not be written (File too "
        "large); it ends there\n";
    const std::size_t at = told.find(message);
    EXPECT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(message, at + 1), std::string::npos) << "told twice: " << told;
    EXPECT_LE(e2e::slurp(run.path("line.log")).size(), 4096u);
}

// A log path that is no regular file is refused at start.
TEST(OnTheBench, ALogThatIsNoRegularFileIsRefusedAtStart) {
    char templ[] = "/tmp/vexa-log-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    std::ofstream(dir + "/script.txt") << "quit\n";
    std::string err;
    const int status = e2e::run_vexa(
        dir, {"--headless", "--script", "script.txt", "--log2", "/dev/null"}, "", err, LONG_MS);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "vexa: cannot write the line log /dev/null: it is a device\n");
}

}  // namespace
