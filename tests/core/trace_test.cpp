#include "host/trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(Trace, RecordsCallsWithArgumentsAndQuotedTexts) {
    host::trace_clear();
    host::trace_call("vr_recfl", {2, 0, 0, 9, 9});  // off: nothing kept
    EXPECT_TRUE(host::trace_lines().empty());

    host::trace_start();
    host::trace_call("vr_recfl", {2, 0, 0, 9, 9});
    host::trace_text("v_gtext", {2, 10, 27}, "a\"b\\\xE1");
    host::trace_call("vr_recfl_like", {1});
    host::trace_stop();

    ASSERT_EQ(host::trace_lines().size(), 3u);
    EXPECT_EQ(host::trace_lines()[0], "vr_recfl 2 0 0 9 9");
    EXPECT_EQ(host::trace_lines()[1], "v_gtext 2 10 27 \"a\\\"b\\\\\\xE1\"");
    // A name counts only as a whole word, not as the prefix of another.
    EXPECT_EQ(host::trace_count("vr_recfl"), 1u);
    EXPECT_EQ(host::trace_count("v_gtext"), 1u);
}

// Traced to a file alone, the lines go to the file and are not also kept:
// a long traced run must not grow in memory.
TEST(Trace, ToAFileAloneKeepsNoLinesInMemory) {
    char name[] = "/tmp/vexa-trace-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string path = std::string(name) + "/trace.txt";
    host::trace_clear();
    ASSERT_TRUE(host::trace_start(path, false)) << host::trace_error();
    host::trace_call("vr_recfl", {2, 0, 0, 9, 9});
    host::trace_stop();
    EXPECT_TRUE(host::trace_lines().empty());
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "trace_start");
    EXPECT_EQ(second, "vr_recfl 2 0 0 9 9");
    std::filesystem::remove_all(name);
}
