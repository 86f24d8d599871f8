// The transfer file over the host's DOS files.
#include "files/transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/dos/dos_test_hooks.h"
#include "pc/dos.h"
#include "tests/files/temp_dir.h"

namespace {

using vexa_test::read_file;
using vexa_test::write_file;

// transfer_file is a global that outlives each test, so TearDown closes whatever a test left open;
// otherwise the next open would be refused.
class Transfer : public ::testing::Test {
protected:
    void TearDown() override {
        host::dos_test::clear_limits();
        if (transfer_file.is_open) tf_close(transfer_file.handle);
    }
    int16_t h() const { return transfer_file.handle; }

    // Opens `name` holding `bytes` for reading; fails the test if it cannot.
    void open_with(const std::string& bytes, const char* name = "IN.TXT") {
        write_file(dir.file(name), bytes);
        // DOS keeps handles 0 to 4 for the standard devices, so a file opened here gets 5 or more.
        ASSERT_GE(tf_open_read((std::string("C:") + name).c_str(), 0), 5);
    }
    std::string next_line() {
        char line[80];
        // The filler shows which bytes tf_read_line leaves alone. There must be none: it zeroes
        // everything behind the text, up to the 80th byte.
        std::memset(line, '#', sizeof line);
        tf_read_line(h(), line, 80);
        EXPECT_EQ(line[79], 0);
        std::size_t n = std::strlen(line);
        for (std::size_t k = n; k < 80; ++k) EXPECT_EQ(line[k], 0) << "at " << k;
        return std::string(line, n);
    }
    // Every line until the end is reported, as a transmission reads them.
    std::vector<std::string> all_lines() {
        std::vector<std::string> lines;
        // The end is asked for before each line, so an empty file still yields one empty line, and
        // so does the place after a final LF.
        for (int guard = 0; guard < 10000 && tf_at_end(h()) == 0; ++guard)
            lines.push_back(next_line());
        return lines;
    }
    off_t size_on_disk(const char* name) {
        struct stat st;
        // -1 tells a missing file from an empty one, which gives 0.
        return stat(dir.file(name).c_str(), &st) == 0 ? st.st_size : -1;
    }

    // As a member it is destroyed after TearDown, so the file is closed before its folder is
    // removed.
    vexa_test::TempDir dir;
};

TEST_F(Transfer, LinesAsATransmissionReadsThem) {
    // Runs through the 90 characters from '!' to 'z', none of them a blank or a control byte, so a
    // lost or doubled character at a cut shifts everything after it.
    const std::string s200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += static_cast<char>('!' + i % 90);
        return s;
    }();
    // A TAB fills up to the next multiple of 8 but never past 79 characters: at column 78 it gives
    // one blank, and the rest of it is not carried to the next piece. An LF straight after 79
    // characters belongs to that line and makes no extra empty one. The text with control bytes
    // has its length given because it contains a NUL.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file: one empty line", "", {""}},
        {"last line with LF: an empty line after it", "one\ntwo\n", {"one", "two", ""}},
        {"last line without LF", "one\ntwo", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
        {"control bytes vanish",
         std::string("a\0b\x1b"
                     "c\x85"
                     "d\r",
                     8) +
             "\n",
         {"abcd", ""}},
        {"127 and 160..255 pass", "\x7f\xa0\xff\n", {"\x7f\xa0\xff", ""}},
        {"TAB at 0", "\tx", {"        x"}},
        {"TAB at 7", "1234567\tx", {"1234567 x"}},
        {"TAB at 78", std::string(78, 'a') + "\tx", {std::string(78, 'a') + " ", "x"}},
        {"79 characters and LF", std::string(79, 'a') + "\nb", {std::string(79, 'a'), "b"}},
        {"80 characters: the 80th starts the next piece",
         std::string(80, 'a') + "\n",
         {std::string(79, 'a'), "a", ""}},
        {"200 characters: 79 + 79 + 42, nothing lost",
         s200,
         {s200.substr(0, 79), s200.substr(79, 79), s200.substr(158)}},
        {"control bytes at the cut are still dropped",
         std::string(79, 'a') + "\x01\x02\n",
         {std::string(79, 'a'), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_with(c.file);
        EXPECT_EQ(all_lines(), c.lines);
        EXPECT_EQ(transfer_file.read_error, 0);
        tf_close(h());
    }
}

// The end works like feof: a read that finds nothing more sets it, not the arrival at the last
// byte.
TEST_F(Transfer, EndIsReportedOnlyAfterAReadRanIntoIt) {
    open_with("");
    EXPECT_EQ(tf_at_end(h()), 0);  // nothing read yet
    EXPECT_EQ(next_line(), "");
    EXPECT_EQ(tf_at_end(h()), 1);
    tf_close(h());

    open_with("ab\n");
    EXPECT_EQ(next_line(), "ab");
    EXPECT_EQ(tf_at_end(h()), 0);  // the LF was the last byte, but no read has failed yet
    EXPECT_EQ(next_line(), "");
    EXPECT_EQ(tf_at_end(h()), 1);
    unsigned char b;
    EXPECT_EQ(tf_read(h(), &b, 1), 0);  // stays at the end
    tf_close(h());

    open_with("ab");
    EXPECT_EQ(next_line(), "ab");
    EXPECT_EQ(tf_at_end(h()), 1);  // already seen while reading the line
}

TEST_F(Transfer, ReadsCrossBlocks) {
    std::string bytes;
    // Goes through all 256 byte values, so the reads must not translate or stop at any of them.
    for (int i = 0; i < 1500; ++i) bytes += static_cast<char>(i * 7);
    open_with(bytes);
    std::string got;
    // 333 does not divide 512, so calls straddle the blocks: the second one covers bytes 333 to
    // 665, across the border at 512.
    unsigned char buf[333];
    for (int16_t n; (n = tf_read(h(), buf, 333)) > 0;) got.append(reinterpret_cast<char*>(buf), n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(tf_at_end(h()), 1);
}

TEST_F(Transfer, WritesGoOutInBlocksOf512) {
    // Success is 0 here, while tf_open_read returns the handle, so the handle is taken from
    // transfer_file.
    ASSERT_EQ(tf_create("C:OUT", 0), 0);
    EXPECT_GE(h(), 5);
    std::string bytes;
    for (int i = 0; i < 513; ++i) bytes += static_cast<char>(i);
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(tf_write(h(), p, 512), 512);
    EXPECT_EQ(size_on_disk("OUT"), 0);  // all 512 still wait
    // A full block is written only when another byte needs the room, so this one byte pushes out
    // the 512 before it.
    EXPECT_EQ(tf_write(h(), p + 512, 1), 1);
    EXPECT_EQ(size_on_disk("OUT"), 512);
    EXPECT_EQ(tf_flush(h()), 0);
    EXPECT_EQ(size_on_disk("OUT"), 513);
    EXPECT_EQ(tf_flush(h()), 0);  // nothing waiting
    EXPECT_EQ(tf_close(h()), 1);
    EXPECT_EQ(read_file(dir.file("OUT")), bytes);
}

TEST_F(Transfer, CreateCutsAnExistingFile) {
    write_file(dir.file("OUT"), "old contents");
    ASSERT_EQ(tf_create("C:OUT", 0), 0);
    // The old contents are gone on creation, before anything is written.
    EXPECT_EQ(size_on_disk("OUT"), 0);
    const unsigned char x[] = {'n', 'e', 'w'};
    tf_write(h(), x, 3);
    tf_flush(h());
    tf_close(h());
    EXPECT_EQ(read_file(dir.file("OUT")), "new");
}

TEST_F(Transfer, OneFileAtATime) {
    open_with("first");
    int16_t first = h();
    write_file(dir.file("B"), "b");
    EXPECT_EQ(tf_open_read("C:B", 0), -1);
    EXPECT_EQ(tf_create("C:C", 0), -1);
    // A refused second open must leave the record of the open file untouched; reading its line
    // below confirms that.
    EXPECT_EQ(h(), first);
    EXPECT_EQ(size_on_disk("C"), -1);  // nothing created
    EXPECT_EQ(next_line(), "first");
    tf_close(h());

    EXPECT_EQ(tf_open_read("C:MISSING", 0), -1);
    // After a failed open the handle field holds the negated DOS error, so it is a usable handle
    // only while is_open is set.
    EXPECT_EQ(transfer_file.handle, -DOS_ENOFILE);
    EXPECT_EQ(transfer_file.is_open, 0);
    EXPECT_EQ(tf_create("D:X", 0), -1);
    EXPECT_EQ(transfer_file.handle, -DOS_EINVDRV);
    EXPECT_EQ(transfer_file.is_open, 0);
}

TEST_F(Transfer, BadHandlesAreRefused) {
    unsigned char b = 'x';
    char line[80];
    auto refused = [&](int16_t handle, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(tf_read(handle, &b, 1), -1);
        EXPECT_EQ(tf_write(handle, &b, 1), -1);
        EXPECT_EQ(tf_flush(handle), -1);
        // A bad handle counts as being at the end, so a loop that reads until the end stops
        // instead of spinning.
        EXPECT_EQ(tf_at_end(handle), 1);
        std::memset(line, 'z', sizeof line);
        tf_read_line(handle, line, 80);
        EXPECT_EQ(std::string(line, 80), std::string(80, '\0'));
    };
    refused(5, "nothing open");
    open_with("data\n");
    int16_t open_handle = h();
    refused(static_cast<int16_t>(open_handle + 1), "another handle");
    // A close with the wrong handle is refused and leaves the open file as it was.
    EXPECT_EQ(tf_close(static_cast<int16_t>(open_handle + 1)), -1);
    EXPECT_EQ(tf_at_end(open_handle), 0);
    EXPECT_EQ(tf_close(open_handle), 1);
    refused(open_handle, "after close");
    EXPECT_EQ(tf_close(open_handle), -1);
}

TEST_F(Transfer, AReopenedRecordDeliversTheNewFile) {
    open_with(std::string(700, 'A'), "A");
    unsigned char buf[10];
    ASSERT_EQ(tf_read(h(), buf, 10), 10);  // buffer now full of A's
    tf_close(h());
    // 502 A's are still unread in the buffer, and opening the next file must discard them.
    open_with("B\n", "B");
    EXPECT_EQ(next_line(), "B");
    EXPECT_EQ(next_line(), "");
    EXPECT_EQ(tf_at_end(h()), 1);
}

TEST_F(Transfer, AFailedReadIsToldApartFromTheEnd) {
    open_with(std::string(100, 'a') + "\n" + std::string(1000, 'b'));
    host::dos_test::limit_reads(512);  // the stick is pulled after the first block
    EXPECT_EQ(next_line(), std::string(79, 'a'));
    EXPECT_EQ(next_line(), std::string(21, 'a'));
    // The failure is not known yet: the rest of the first block is still in the buffer.
    EXPECT_EQ(tf_at_end(h()), 0);
    std::vector<std::string> rest = all_lines();
    EXPECT_EQ(tf_at_end(h()), 1);
    EXPECT_EQ(transfer_file.read_error, 1);
    std::string joined;
    for (auto& l : rest) joined += l;
    // 100 a's and the LF take 101 bytes of the block, which leaves 411 b's: five pieces of 79 and
    // one of 16. Bytes read before the failure are still delivered.
    EXPECT_EQ(joined, std::string(512 - 101, 'b'));  // what the first block held
    tf_close(h());

    host::dos_test::clear_limits();
    open_with("x");
    EXPECT_EQ(transfer_file.read_error, 0);  // a new file starts clean
}

TEST_F(Transfer, AShortBlockWriteKeepsTheRestAndWritesNoByteTwice) {
    std::string bytes;
    for (int i = 0; i < 1100; ++i) bytes += static_cast<char>('a' + i % 26);
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_EQ(tf_create("C:OUT", 0), 0);
    host::dos_test::limit_writes(600);  // room for one block and 88 bytes
    // Succeeds although the disk is nearly full: the first block went out, and the second still
    // waits in the buffer.
    EXPECT_EQ(tf_write(h(), p, 1024), 1024);
    EXPECT_EQ(tf_write(h(), p + 1024, 1), -1);  // the second block went out short
    EXPECT_EQ(size_on_disk("OUT"), 600);
    // While writing, position counts the bytes that wait. 88 of the second block went out, so 424
    // remain.
    EXPECT_EQ(transfer_file.position, 1024 - 600);
    EXPECT_EQ(tf_flush(h()), -1);  // still full
    EXPECT_EQ(transfer_file.position, 1024 - 600);

    host::dos_test::clear_limits();  // space again: the rest goes out once
    // The byte refused above was not taken, so it is sent again as the first of these 76. With the
    // 424 waiting they make 500, less than a block, so only the flush writes them.
    EXPECT_EQ(tf_write(h(), p + 1024, 76), 76);
    EXPECT_EQ(tf_flush(h()), 0);
    tf_close(h());
    EXPECT_EQ(read_file(dir.file("OUT")), bytes);
}

TEST_F(Transfer, AShortFlushKeepsTheRest) {
    ASSERT_EQ(tf_create("C:OUT", 0), 0);
    const unsigned char x[] = "0123456789";
    tf_write(h(), x, 10);
    host::dos_test::limit_writes(4);
    EXPECT_EQ(tf_flush(h()), -1);
    // Four of the ten bytes are out; the second flush must go on with '4' and not start over.
    EXPECT_EQ(transfer_file.position, 6);
    host::dos_test::clear_limits();
    EXPECT_EQ(tf_flush(h()), 0);
    tf_close(h());
    EXPECT_EQ(read_file(dir.file("OUT")), "0123456789");
}

}  // namespace
