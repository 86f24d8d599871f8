// The host's DOS files: paths, handles, file kinds, error codes, exact writes.
#include "pc/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/dos/dos_path.h"
#include "host/dos/dos_test_hooks.h"
#include "host/host.h"
#include "host/trace.h"
#include "tests/files/temp_dir.h"

namespace {

using host::dos::map_dos_path;
using vexa_test::read_file;
using vexa_test::TempDir;
using vexa_test::write_file;

// A path with a leading separator maps from the host's root, one without it from the current
// directory as "./". An error here is the positive DOS code; the dos_ calls return the same codes
// negated.
TEST(DosPath, MapsDrivesSeparatorsAndNames) {
    struct Case {
        const char* dos;
        int16_t error;
        const char* host;
    } cases[] = {
        {"C:FILE.TXT", 0, "./FILE.TXT"},
        {"c:file.txt", 0, "./file.txt"},  // names keep their case
        {"C:\\DATA\\X.TXT", 0, "/DATA/X.TXT"},
        {"C:/DATA/X.TXT", 0, "/DATA/X.TXT"},       // forward slashes separate too
        {"C:SUB\\NOTE.TXT", 0, "./SUB/NOTE.TXT"},  // from the current directory
        {"FILE.TXT", 0, "./FILE.TXT"},             // no drive: the current drive, C:
        {"\\ETC\\X", 0, "/ETC/X"},
        {"C:..\\UP.TXT", 0, "./../UP.TXT"},
        {"C:\\..\\X", 0, "/../X"},  // the root's parent is the root
        {"C:\\", 0, "/"},
        {"C:a b\xE9.TXT", 0, "./a b\xE9.TXT"},  // every byte kept
        {"A:FILE.TXT", DOS_EINVDRV, ""},
        {"D:\\X", DOS_EINVDRV, ""},
        {"1:X", DOS_EINVDRV, ""},
        {"C:", DOS_ENOFILE, ""},
        {"", DOS_ENOFILE, ""},
    };
    // Both fields are compared, so a refused name must also leave the host path empty.
    for (const Case& c : cases) {
        host::dos::HostPath p = map_dos_path(c.dos);
        EXPECT_EQ(p.error, c.error) << c.dos;
        EXPECT_EQ(p.path, c.host) << c.dos;
    }
}

TEST(DosPath, EndsAtNulAndRefusesOverlongPaths) {
    // The length 7 is given by hand: a string_view made from the bare literal would stop at the
    // NUL itself, and the mapper would never see the "CD" behind it.
    EXPECT_EQ(map_dos_path(std::string_view("C:AB\0CD", 7)).path, "./AB");
    // "C:\" becomes the single byte "/", so with kMaxHostPath - 1 letters the host path is exactly
    // kMaxHostPath bytes long. That still passes; one more letter is refused.
    std::string longest = "C:\\" + std::string(host::dos::kMaxHostPath - 1, 'x');
    EXPECT_EQ(map_dos_path(longest).error, 0);
    EXPECT_EQ(map_dos_path(longest + "x").error, DOS_ENOPATH);
}

// Several host errors share one DOS code: a full table of the process (EMFILE) or of the system
// (ENFILE) is 4, and the different ways of being denied all come out as 5.
TEST(DosPath, HostErrorsBecomeDosCodes) {
    struct {
        int err;
        int16_t dos;
    } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
                 {EPERM, 5},  {EROFS, 5},   {EISDIR, 5}, {EBADF, 6},  {ENXIO, 5}};
    for (auto c : cases) EXPECT_EQ(host::dos::dos_error_of(c.err), c.dos) << c.err;
}

// The tests name a file as "C:NAME" and check it at dir.file("NAME"), so the current directory
// must be the temporary one. The handle table outlives a single test, which is why handles left
// open are tracked here and closed at the end.
class DosFiles : public ::testing::Test {
protected:
    // The limits go first, so none reaches the next test. Leftover handles are closed while dir
    // still exists, as members are destroyed after TearDown; the results are ignored.
    void TearDown() override {
        host::dos_test::clear_limits();
        for (int16_t h : open_) dos_close(h);
    }
    // A result below 5 is an error code, not a handle. It is passed on untouched, so a test can
    // compare the result of open or create directly with a code such as -DOS_EACCES.
    int16_t keep(int16_t h) {
        if (h >= 5) open_.push_back(h);
        return h;
    }
    int16_t open(const std::string& path, uint8_t mode) {
        return keep(dos_open(path.c_str(), mode));
    }
    int16_t create(const std::string& path) { return keep(dos_create(path.c_str(), 0)); }
    // Takes the handle off the list as well, so TearDown does not close it a second time. A test
    // that calls dos_close directly leaves the number listed.
    void close(int16_t h) {
        EXPECT_EQ(dos_close(h), 0);
        std::erase(open_, h);
    }

    TempDir dir;
    // Handles TearDown still has to close. Those got by calling dos_open or dos_create directly
    // are not in it.
    std::vector<int16_t> open_;
};

// DOS counts drives from 0 for A:, so C: is 2.
TEST_F(DosFiles, CurrentDriveIsC) { EXPECT_EQ(dos_current_drive(), 2); }

TEST_F(DosFiles, CreateWriteReadRoundTripWithHandlesFromFive) {
    std::string bytes;
    // Each byte value once, carriage return, line feed and Ctrl-Z among them, so a translation of
    // text or an early end of file would show.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    int16_t w = create("C:DATA.BIN");
    ASSERT_GE(w, 5);
    EXPECT_EQ(dos_write(w, bytes.data(), static_cast<uint16_t>(bytes.size())), 256);
    close(w);
    EXPECT_EQ(read_file(dir.file("DATA.BIN")), bytes);

    // The same file by its full path, read in uneven pieces.
    int16_t r = open(dir.dos_path() + "\\DATA.BIN", 0);
    ASSERT_GE(r, 5);
    char buf[300];
    EXPECT_EQ(dos_read(r, buf, 100), 100);
    // Asks for 200 with 256 - 100 = 156 left: the end of the file gives a short count, not an
    // error.
    EXPECT_EQ(dos_read(r, buf + 100, 200), 156);
    EXPECT_EQ(dos_read(r, buf, 10), 0);  // the end
    // The read at the end was handed the start of buf, so this comparison also shows that it
    // stored nothing there.
    EXPECT_EQ(std::string(buf, 256), bytes);
}

// Twenty is the number of files open at once, not the last handle: the handles run from 5 to 24,
// and each open of the same file takes one of its own.
TEST_F(DosFiles, HandlesStartAtFiveAndRunOutAtTwenty) {
    write_file(dir.file("F"), "x");
    std::vector<int16_t> got;
    for (int i = 0; i < 20; ++i) got.push_back(open("C:F", 0));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], 5 + i);
    EXPECT_EQ(open("C:F", 0), -DOS_EMFILE);
    EXPECT_EQ(dos_create("C:G", 0), -DOS_EMFILE);
    // With the table full, 9 becomes the one free handle, so the next open has to return it.
    close(9);
    EXPECT_EQ(open("C:F", 0), 9);  // a freed handle is given again
}

TEST_F(DosFiles, FailuresAreDosErrorCodes) {
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
    // Nobody holds the other end of this FIFO, so an ordinary blocking open would hang the test;
    // the cases below expect an error at once.
    ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0644), 0);
    // Mode 0 reads, 1 writes and 2 does both. The last case puts the bad mode 3 on a folder, which
    // would give DOS_EACCES by itself: the access bits must be judged before the kind of file.
    struct {
        const char* what;
        std::string path;
        uint8_t mode;
        int16_t result;
    } cases[] = {
        {"missing file", "C:NOPE.TXT", 0, -DOS_ENOFILE},
        {"missing file in a folder", "C:SUB\\NOPE.TXT", 0, -DOS_ENOFILE},
        {"missing folder", "C:NODIR\\X.TXT", 0, -DOS_ENOPATH},
        {"missing folder from the root", dir.dos_path() + "\\NODIR\\X", 0, -DOS_ENOPATH},
        {"a folder", "C:SUB", 0, -DOS_EACCES},
        {"a folder for writing", "C:SUB", 1, -DOS_EACCES},
        {"a FIFO", "C:PIPE", 0, -DOS_EACCES},
        {"a FIFO for writing", "C:PIPE", 1, -DOS_EACCES},
        {"a device", "C:\\dev\\null", 2, -DOS_EACCES},
        {"drive D:", "D:X.TXT", 0, -DOS_EINVDRV},
        {"drive A:", "A:\\X.TXT", 0, -DOS_EINVDRV},
        {"bad access bits", "C:SUB", 3, -DOS_EINVACC},
    };
    // The fixture's open is used even where failure is expected, so a handle given by mistake is
    // still closed in TearDown.
    for (auto& c : cases) EXPECT_EQ(open(c.path, c.mode), c.result) << c.what;

    struct {
        const char* what;
        std::string path;
        int16_t result;
    } creates[] = {
        {"in a missing folder", "C:NODIR\\X.TXT", -DOS_ENOPATH},
        {"over a folder", "C:SUB", -DOS_EACCES},
        {"over a FIFO", "C:PIPE", -DOS_EACCES},
        {"over a device", "C:\\dev\\null", -DOS_EACCES},
        {"on drive D:", "D:X.TXT", -DOS_EINVDRV},
    };
    for (auto& c : creates) EXPECT_EQ(create(c.path), c.result) << c.what;
    EXPECT_EQ(dos_create("C:VOL", 0x08), -DOS_EACCES);  // only plain files are made
    EXPECT_EQ(dos_create("C:DIR", 0x10), -DOS_EACCES);
}

TEST_F(DosFiles, BadHandlesAndAccessAreRefused) {
    // -1, 0 and 4 lie below the first handle, 25 and 1000 beyond the last, while 5 and 24 are the
    // two ends of the table with nothing open. The loop must therefore run before the opens below.
    for (int16_t h : {-1, 0, 4, 5, 24, 25, 1000}) {
        char b;
        EXPECT_EQ(dos_read(h, &b, 1), -DOS_EBADF) << h;
        EXPECT_EQ(dos_write(h, "x", 1), -DOS_EBADF) << h;
        EXPECT_EQ(dos_close(h), -DOS_EBADF) << h;
    }
    write_file(dir.file("F"), "abc");
    int16_t r = open("C:F", 0);
    int16_t w = open("C:F", 1);
    char b[4];
    // The handle is valid but opened the other way, so the code is DOS_EACCES and not DOS_EBADF.
    EXPECT_EQ(dos_write(r, "x", 1), -DOS_EACCES);  // read-only handle
    EXPECT_EQ(dos_read(w, b, 1), -DOS_EACCES);     // write-only handle
    close(r);
    EXPECT_EQ(dos_read(r, b, 1), -DOS_EBADF);  // closed
    EXPECT_EQ(dos_close(r), -DOS_EBADF);
    // Neither the refused write nor the open for writing, which does not cut the file, has changed
    // the contents.
    EXPECT_EQ(read_file(dir.file("F")), "abc");
}

TEST_F(DosFiles, OpenForWritingKeepsTheFileAndCreateCutsIt) {
    write_file(dir.file("F"), "abcdef");
    int16_t w = open("C:F", 1);
    // A fresh handle starts at offset 0, so two bytes replace "ab" and the other four stay.
    EXPECT_EQ(dos_write(w, "XY", 2), 2);
    close(w);
    EXPECT_EQ(read_file(dir.file("F")), "XYcdef");

    int16_t rw = open("C:F", 2);
    char b[2];
    EXPECT_EQ(dos_read(rw, b, 2), 2);
    // Reads and writes share one position: the read moved it to 2, so the file is cut from 6 bytes
    // to 2.
    EXPECT_EQ(dos_write(rw, "", 0), 0);  // a count of 0 sets the length here
    close(rw);
    EXPECT_EQ(read_file(dir.file("F")), "XY");

    int16_t c = create("C:F");
    ASSERT_GE(c, 5);
    close(c);
    EXPECT_EQ(read_file(dir.file("F")), "");
    struct stat st;
    ASSERT_EQ(stat(dir.file("F").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The mask clears bits from 0644: 022 takes none of them, 077 leaves 0600. The umask belongs to
// the whole process, so it is put back before the first ASSERT that could leave the test early.
TEST_F(DosFiles, NewFilesAreModeSixFourFourLessUmask) {
    mode_t old = umask(022);
    int16_t c = create("C:NEW");
    close(c);
    umask(077);
    int16_t d = create("C:NEW2");
    close(d);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(dir.file("NEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(dir.file("NEW2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DosFiles, SymlinksToRegularFilesWorkOthersAreRefused) {
    write_file(dir.file("REAL"), "real");
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
    ASSERT_EQ(symlink("REAL", dir.file("LINK").c_str()), 0);
    ASSERT_EQ(symlink("SUB", dir.file("DIRLINK").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("DEVLINK").c_str()), 0);
    int16_t h = open("C:LINK", 0);
    ASSERT_GE(h, 5);
    char b[8];
    // The link's target holds four bytes, so a read of eight gives 4.
    EXPECT_EQ(dos_read(h, b, 8), 4);
    EXPECT_EQ(open("C:DIRLINK", 0), -DOS_EACCES);
    EXPECT_EQ(open("C:DEVLINK", 0), -DOS_EACCES);
    EXPECT_EQ(create("C:DEVLINK"), -DOS_EACCES);
    EXPECT_EQ(create("C:LINK"), -DOS_EACCES);  // writing never goes through a link
    EXPECT_EQ(read_file(dir.file("REAL")), "real");
}

// What a create or an open for writing finds at its path is written only
// when it is a regular file that may be written: a link (to nothing, which
// would make a file in another folder; to another folder's file) and a
// read-only file are refused with error 5, and none is ever written.
TEST_F(DosFiles, NoWriteGoesThroughALinkOrIntoAReadOnlyFile) {
    ASSERT_EQ(mkdir(dir.file("ELSEWHERE").c_str(), 0755), 0);
    write_file(dir.file("ELSEWHERE/THEIRS"), "theirs");
    write_file(dir.file("KEPT"), "kept");
    ASSERT_EQ(chmod(dir.file("KEPT").c_str(), 0444), 0);
    // The folder ELSEWHERE exists but NEW does not, so a create that followed this link would
    // succeed and make it; the access check below looks for that.
    ASSERT_EQ(symlink("ELSEWHERE/NEW", dir.file("DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("ELSEWHERE/THEIRS", dir.file("LINK").c_str()), 0);
    for (const char* name : {"C:DANGLING", "C:LINK", "C:KEPT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(create(name), -DOS_EACCES);
        EXPECT_EQ(open(name, 1), -DOS_EACCES);
        EXPECT_EQ(open(name, 2), -DOS_EACCES);
    }
    EXPECT_EQ(read_file(dir.file("ELSEWHERE/THEIRS")), "theirs");
    EXPECT_EQ(read_file(dir.file("KEPT")), "kept");
    EXPECT_NE(access(dir.file("ELSEWHERE/NEW").c_str(), F_OK), 0);
    int16_t h = open("C:LINK", 0);  // reading follows the link
    ASSERT_GE(h, 5);
    close(h);
}

// A link swapped in and out at the path while creates start: each create
// makes or empties the file at the path itself, or is refused; the file the
// link leads to is never touched.
TEST_F(DosFiles, ALinkSwappedInDuringCreatesIsNeverWrittenThrough) {
    ASSERT_EQ(mkdir(dir.file("ELSEWHERE").c_str(), 0755), 0);
    write_file(dir.file("ELSEWHERE/THEIRS"), "theirs");
    // symlink cannot replace an existing name but rename can, in one step. The link is therefore
    // made under temp and moved over path, so a create may meet a regular file, the link or
    // nothing there.
    const std::string path = dir.file("CAPTURE"), temp = dir.file("CAPTURE.LNK");
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // While this thread runs the checks are EXPECTs: an ASSERT would return with the thread
    // unjoined, and destroying it then ends the process.
    std::thread swapper([&] {
        while (!stop) {
            ::symlink("ELSEWHERE/THEIRS", temp.c_str());
            ::rename(temp.c_str(), path.c_str());  // the link, in place of what was there
            ::unlink(path.c_str());                // and gone again
            ++swaps;
        }
    });
    int created = 0, refused = 0;
    testing::internal::CaptureStderr();  // each file the swapper deletes is told
    // At least 4000 creates, and more until the swapper has done 100 rounds, so a thread that is
    // scheduled late still gets to interfere.
    for (int i = 0; i < 4000 || swaps < 100; ++i) {
        int16_t h = dos_create("C:CAPTURE", 0);
        if (h < 0) {
            EXPECT_EQ(h, -DOS_EACCES);
            ++refused;
            continue;
        }
        ++created;
        const int16_t wrote = dos_write(h, "mine", 4);
        EXPECT_TRUE(wrote == 4 || wrote == -DOS_ENOFILE) << wrote;  // or the swapper deleted it
        EXPECT_EQ(dos_close(h), 0);
    }
    stop = true;
    swapper.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(dir.file("ELSEWHERE/THEIRS")), "theirs");
    // How many creates are refused depends on timing, so that number is printed and not checked.
    EXPECT_GT(created, 0);
    std::printf("%d creates, %d refused, %d swaps\n", created, refused, swaps.load());
}

// A write that stops is told once a file on standard error, with why: the
// program's alert cannot tell these apart. A file deleted while open
// takes no more writes (they would be lost with it).
TEST_F(DosFiles, AWriteThatStopsIsToldOnceWithWhy) {
    // fail brings about the failure and is given the host path of the open file; the first two
    // cases set a write limit of 0 bytes instead and ignore it.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> fail;
        int16_t result;  // of the write after the failure
        const char* told;
    };
    const Case cases[] = {
        {"a full disk", [](const std::string&) { host::dos_test::limit_writes(0, ENOSPC); }, 0,
         "stopped: the disk is full"},
        {"the size limit", [](const std::string&) { host::dos_test::limit_writes(0, EFBIG); }, 0,
         "stopped: the file reached its size limit (ulimit -f)"},
        {"the file deleted", [](const std::string& path) { ::unlink(path.c_str()); }, -DOS_ENOFILE,
         "stopped: the file was deleted while it was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t h = create("C:OUT");
        ASSERT_GE(h, 5);
        EXPECT_EQ(dos_write(h, "ok", 2), 2);
        testing::internal::CaptureStderr();
        c.fail(dir.file("OUT"));
        EXPECT_EQ(dos_write(h, "lost", 4), c.result);
        // The second write fails in the same way but must add no text: err is compared whole, so a
        // repeated message would fail the test. The message names the mapped path ./OUT, not
        // C:OUT.
        EXPECT_EQ(dos_write(h, "lost", 4), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("vexa: writing ./OUT ") + c.told + "\n");
        host::dos_test::clear_limits();
        close(h);
    }
}

TEST_F(DosFiles, NamesKeepTheirBytes) {
    // \xE4\x81 is not complete UTF-8, so the name survives only if it is handled as plain bytes.
    const std::string name = "Mixed Case \xE4\x81.txt";
    int16_t h = create("C:" + name);
    ASSERT_GE(h, 5);
    close(h);
    EXPECT_EQ(access(dir.file(name).c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("MIXED CASE \xE4\x81.TXT").c_str(), F_OK), 0);
}

TEST_F(DosFiles, FullDiskGivesAShortCountAndNoByteTwice) {
    int16_t h = create("C:OUT");
    host::dos_test::limit_writes(700);
    std::string block(512, 'a');
    std::string second(512, 'b');
    EXPECT_EQ(dos_write(h, block.data(), 512), 512);
    // Of the 700 bytes allowed 512 are used, which leaves 188. The caller goes on from there with
    // the other 324, and the file ends up as both blocks without a gap or a repeat.
    EXPECT_EQ(dos_write(h, second.data(), 512), 188);  // short, no error: the disk is full
    EXPECT_EQ(dos_write(h, second.data() + 188, 324), 0);
    host::dos_test::clear_limits();
    EXPECT_EQ(dos_write(h, second.data() + 188, 324), 324);  // room again: the rest only
    close(h);
    EXPECT_EQ(read_file(dir.file("OUT")), block + second);
}

TEST_F(DosFiles, OtherWriteAndReadFailuresAreErrors) {
    write_file(dir.file("IN"), std::string(1000, 'z'));
    int16_t h = create("C:OUT");
    host::dos_test::limit_writes(10, EIO);
    // A failure after some bytes went out is reported as their count; the error comes with the
    // next call. Unlike a full disk, which gives 0, EIO then becomes an error code.
    EXPECT_EQ(dos_write(h, "0123456789abcdef", 16), 10);  // what did get out
    EXPECT_EQ(dos_write(h, "abcdef", 6), -DOS_EACCES);
    int16_t r = open("C:IN", 0);
    // The file has 1000 bytes, so stopping at 600 (512 + 88) is a failure and not the end of the
    // file.
    host::dos_test::limit_reads(600);
    char buf[512];
    EXPECT_EQ(dos_read(r, buf, 512), 512);
    EXPECT_EQ(dos_read(r, buf, 512), 88);
    EXPECT_EQ(dos_read(r, buf, 512), -DOS_EACCES);
    host::dos_test::clear_limits();
    close(h);
    EXPECT_EQ(read_file(dir.file("OUT")), "0123456789");
}

TEST_F(DosFiles, CallsAreRecorded) {
    host::trace_start();
    // Cleared after the start, so the list compared below holds just this test's calls.
    host::trace_clear();
    int16_t h = create("C:T");
    dos_write(h, "ab", 2);
    close(h);
    // Refused calls are recorded too: -15 is the negated DOS_EINVDRV.
    dos_open("D:X", 0);
    std::vector<std::string> expected = {
        "dos_create 0 " + std::to_string(h) + " \"C:T\"", "dos_write " + std::to_string(h) + " 2 2",
        "dos_close " + std::to_string(h) + " 0", "dos_open 0 -15 \"D:X\""};
    EXPECT_EQ(host::trace_lines(), expected);
    host::trace_stop();
}

TEST_F(DosFiles, ShutdownClosesEveryHandle) {
    write_file(dir.file("F"), "x");
    for (int i = 0; i < 20; ++i) open("C:F", 0);
    host::dos_shutdown();
    char b;
    EXPECT_EQ(dos_read(5, &b, 1), -DOS_EBADF);
    // Shutdown has closed these handles, so the list is emptied. This comes before the next open,
    // whose handle 5 must be listed for TearDown.
    open_.clear();
    EXPECT_EQ(open("C:F", 0), 5);  // the whole table is free again
}

}  // namespace
