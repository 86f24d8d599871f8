// The pieces of the host's serial ports that need no device: the meaning of
// the initialisation byte, the decoding of marked input, the texts that
// tell the user what is wrong.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/bios/line_settings.h"
#include "host/bios/marks.h"
#include "host/bios/problems.h"
#include "pc/bios.h"

namespace {

using host::bios::Parity;

// The byte splits, from the top, into three bits of speed, two of parity, one of stop bits and two
// of word length. So 0x6E, binary 011 01 1 10, is 600 baud, odd parity, two stop bits and 7 data
// bits.
struct InitCase {
    uint8_t init;
    speed_t speed;
    int data_bits;
    Parity parity;
    int stop_bits;
};

// Every speed code, every parity code (10 is a second "none"), both stop
// bit codes and all four word lengths.
const InitCase init_cases[] = {
    {0xE3, B9600, 8, Parity::None, 1}, {0xFB, B9600, 8, Parity::Even, 1},
    {0x9A, B1200, 7, Parity::Even, 1}, {0xA3, B2400, 8, Parity::None, 1},
    {0x0A, B110, 7, Parity::Odd, 1},   {0x33, B150, 8, Parity::None, 1},
    {0x47, B300, 8, Parity::None, 2},  {0x6E, B600, 7, Parity::Odd, 2},
    {0xC0, B4800, 5, Parity::None, 1}, {0xDD, B4800, 6, Parity::Even, 2},
};

// The default also takes in 8, so a length outside 5 to 8 would silently come out as CS8.
tcflag_t size_flag(int bits) {
    switch (bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

TEST(InitByte, DecodesEveryField) {
    for (const InitCase& c : init_cases) {
        // The cast makes the byte print as a hex number; a uint8_t would go out as a character.
        SCOPED_TRACE(testing::Message() << "init 0x" << std::hex << int(c.init));
        const host::bios::LineSettings line = host::bios::decode_init_byte(c.init);
        EXPECT_EQ(line.speed, c.speed);
        EXPECT_EQ(line.data_bits, c.data_bits);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.stop_bits, c.stop_bits);
    }
}

// The base is a cooked terminal with echo, software and hardware flow control, and each of those
// flags must be gone from the result. HUPCL is the opposite case: it belongs to the device and
// must pass through unchanged. The base's c_cc is all zero, so a VMIN of 1 can only come from
// raw_termios.
TEST(InitByte, TermiosIsRawAndCarriesTheLine) {
    termios base{};
    base.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | BRKINT;
    base.c_oflag = OPOST | ONLCR;
    base.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    base.c_cflag = CRTSCTS | HUPCL | CS8;
    for (const InitCase& c : init_cases) {
        for (bool mark : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "init 0x" << std::hex << int(c.init) << " mark " << mark);
            const termios t =
                host::bios::raw_termios(host::bios::decode_init_byte(c.init), base, mark);
            EXPECT_EQ(cfgetospeed(&t), c.speed);
            EXPECT_EQ(cfgetispeed(&t), c.speed);
            // The size is a field of several bits, and CS5 is zero on Linux, so it has to be
            // compared under the CSIZE mask; testing it like a single flag would prove nothing.
            EXPECT_EQ(t.c_cflag & CSIZE, size_flag(c.data_bits));
            EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity != Parity::None);
            // PARODD must be clear for no parity as well as for even, so a stale bit cannot linger
            // while PARENB is off.
            EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == Parity::Odd);
            EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop_bits == 2);
            // CLOCAL keeps the modem control lines from mattering, and CREAD turns the receiver
            // on; without it nothing would be received.
            EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
            EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
            EXPECT_EQ(t.c_cflag & HUPCL, tcflag_t(HUPCL)) << "kept from the device";
            // The whole word is compared, not a mask, so any input flag left over from the base
            // fails here. Marking is asked for even on a line without parity, because framing
            // errors and breaks are marked too.
            EXPECT_EQ(t.c_iflag, mark ? tcflag_t(INPCK | PARMRK) : 0u);
            EXPECT_EQ(t.c_oflag, 0u);
            EXPECT_EQ(t.c_lflag, 0u);
            // With VMIN 1 and VTIME 0 a blocking read returns once a single byte is there, with no
            // timer of its own.
            EXPECT_EQ(t.c_cc[VMIN], 1);
            EXPECT_EQ(t.c_cc[VTIME], 0);
        }
    }
}

// Builds a result as the BIOS returns it, line status in the high byte and data in the low one.
// Any nonzero status therefore makes the result 256 or more, which is how callers tell an error
// from a byte.
uint16_t marked(uint16_t ah, uint8_t al) { return static_cast<uint16_t>(ah << 8 | al); }

// One case feeds each inner vector of reads to its own decode call, while results is the joined
// output of all the calls. The two flags go to set_marking as they stand.
struct MarkCase {
    const char* name;
    bool marking;
    bool parity;
    std::vector<std::vector<uint8_t>> reads;
    std::vector<uint16_t> results;
};

// With PARMRK the kernel sends a bad byte x as FF 00 x, a break as FF 00 00 and a real FF as FF
// FF. The mark does not say which error it was, so the decoder goes by the parity flag: FF 00 55
// is a parity error with parity on and a framing error with it off. Marks may be cut anywhere
// between reads, so the decoder has to carry its state from one call to the next.
TEST(MarkDecoder, TurnsMarksIntoLineErrors) {
    const MarkCase cases[] = {
        {"unmarked input passes as it is",
         false,
         false,
         {{0x41, 0xFF, 0x00, 0xFF}},
         {0x41, 0xFF, 0x00, 0xFF}},
        {"a real 0xFF arrives doubled",
         true,
         false,
         {{0x41, 0xFF, 0xFF, 0x42}},
         {0x41, 0xFF, 0x42}},
        {"parity error", true, true, {{0x41, 0xFF, 0x00, 0x55}}, {0x41, marked(LS_PARITY, 0x55)}},
        {"framing error without parity",
         true,
         false,
         {{0xFF, 0x00, 0x55}},
         {marked(LS_FRAMING, 0x55)}},
        {"break",
         true,
         false,
         {{0xFF, 0x00, 0x00, 0x30}},
         {marked(LS_BREAK | LS_FRAMING, 0), 0x30}},
        {"mark split over three reads",
         true,
         true,
         {{0x41, 0xFF}, {0x00}, {0x55, 0x42}},
         {0x41, marked(LS_PARITY, 0x55), 0x42}},
        {"doubled 0xFF split over two reads", true, false, {{0xFF}, {0xFF, 0x01}}, {0xFF, 0x01}},
        {"a stray 0xFF keeps both bytes", true, false, {{0xFF}, {0x41}}, {0xFF, 0x41}},
        {"marked reads without 0xFF pass as they are",
         true,
         true,
         {{0x00, 0x41, 0xFE}, {0x0D}},
         {0x00, 0x41, 0xFE, 0x0D}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        host::bios::MarkDecoder decoder;
        decoder.set_marking(c.marking, c.parity);
        std::vector<uint16_t> got;
        for (const auto& chunk : c.reads) {
            // One slot more than the input, because an FF held back from the previous read can
            // come out together with the next byte: the reads {FF} and {41} give two results for
            // the one byte of the second. The filler is above 255, so a slot counted but never
            // written cannot pass for a byte.
            std::vector<uint16_t> out(chunk.size() + 1, 0xDEAD);
            const std::size_t n = decoder.decode(chunk.data(), chunk.size(), out.data());
            // Must stop the test here, since the insert below would otherwise run past the end of
            // out.
            ASSERT_LE(n, chunk.size() + 1);
            got.insert(got.end(), out.begin(), out.begin() + static_cast<long>(n));
        }
        EXPECT_EQ(got, c.results);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A marked byte must never look like a valid one.
            const bool is_error = c.results[i] >= 256;
            EXPECT_EQ(got[i] >= 256, is_error) << "result " << i;
        }
    }
}

// An alert string's text lines: what lies between the second pair of brackets.
std::vector<std::string> alert_lines(const std::string& alert) {
    // The first "][" closes the icon field and the second opens the buttons. For "[1][a|b][ OK ]"
    // they are found at 2 and 7, so three characters from 4 on are taken, "a|b". The alert must
    // contain both separators.
    const std::size_t open = alert.find("][");
    const std::size_t close = alert.find("][", open + 2);
    std::vector<std::string> lines;
    std::string text = alert.substr(open + 2, close - open - 2);
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        // On the last line bar is npos; the count is then huge and substr cuts it off at the end
        // of the text. An empty text gives one empty line.
        lines.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return lines;
}

// Errors are either errno values or the host's own codes kBusy and kNotATty. The system's wording
// is taken from strerror, so the test holds whatever text the C library uses.
TEST(Problems, SayWhatIsWrongAndWhatToDo) {
    struct Case {
        int err;
        std::vector<std::string> in_message;
    };
    const std::string path = "/dev/ttyUSB7";
    const Case cases[] = {
        {ENOENT, {path, std::strerror(ENOENT), "plugged in"}},
        {EACCES, {path, std::strerror(EACCES), "dialout", "usermod"}},
        {host::bios::kBusy, {path, "in use"}},
        {host::bios::kNotATty, {path, "not a serial device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const host::bios::Problem p = host::bios::open_problem("COM2", path, c.err);
        EXPECT_EQ(p.message.rfind("COM2: cannot open " + path, 0), 0u) << p.message;
        for (const std::string& s : c.in_message)
            EXPECT_NE(p.message.find(s), std::string::npos) << s << " in " << p.message;
        // Fatal, because alert_lines relies on the separator after the icon.
        ASSERT_EQ(p.alert.rfind("[3][", 0), 0u) << p.alert;
        EXPECT_EQ(p.alert.substr(p.alert.size() - 7), "][ OK ]");
        const auto lines = alert_lines(p.alert);
        EXPECT_LE(lines.size(), 5u);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
        // Found only if the path stands unbroken, with no bar inside it and nothing cut off.
        EXPECT_NE(p.alert.find(path), std::string::npos) << "the alert names the path";
    }
}

// A file of the test's own stands in for the device: /proc/locks names it
// by its file system's device and its inode.
class LockedFile : public ::testing::Test {
protected:
    // mkstemp writes the chosen name into its template, which is why that is an array. It creates
    // the file with mode 0600, and only the path and the stat result are needed later, so the
    // descriptor is closed at once.
    void SetUp() override {
        char name[] = "/tmp/vexa-locks-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        ASSERT_EQ(stat(path_.c_str(), &st_), 0);
    }
    void TearDown() override { unlink(path_.c_str()); }
    // The "major:minor:inode" of a /proc/locks line, for this file or another inode.
    std::string where(long inode_delta = 0) const {
        char buf[64];
        // Device numbers are in hex with at least two digits and the inode is decimal: device 8:1
        // with inode 1234 gives "08:01:1234", and where(1) gives "08:01:1235".
        std::snprintf(buf, sizeof buf, "%02x:%02x:%lu", major(st_.st_dev), minor(st_.st_dev),
                      static_cast<unsigned long>(st_.st_ino + inode_delta));
        return buf;
    }
    std::string path_;
    struct stat st_ {};
};

// The lock table is passed in as text, so no lock is really taken. The test's own pid is used
// because the answer also describes the process, here as "this program". Both kinds of lock count,
// while a line with "->" is a process still waiting and must not be named as the holder.
TEST_F(LockedFile, TheHolderIsTheProcessWhoseLockIsOnTheDevice) {
    const std::string self = std::to_string(getpid());
    struct Case {
        const char* name;
        std::string locks;
        std::string holder;  // "" when none holds it
    };
    const Case cases[] = {
        {"a flock on it", "1: FLOCK  ADVISORY  WRITE " + self + " " + where() + " 0 EOF\n",
         "process " + self},
        {"a POSIX lock on it, after one on another file",
         "1: POSIX  ADVISORY  WRITE 1 " + where(1) + " 0 EOF\n2: POSIX  ADVISORY  WRITE " + self +
             " " + where() + " 0 EOF\n",
         "process " + self},
        {"only a waiter for it",
         "1: -> FLOCK  ADVISORY  WRITE " + self + " " + where() + " 0 EOF\n", ""},
        {"a lock on another inode",
         "1: FLOCK  ADVISORY  WRITE " + self + " " + where(1) + " 0 EOF\n", ""},
        {"no locks", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string found = host::bios::lock_holder_of(path_, c.locks);
        if (c.holder.empty()) {
            EXPECT_EQ(found, "");
        } else {
            // The " (" after the pid keeps a longer number from matching: "process 12 (" is not a
            // prefix of "process 123 (".
            EXPECT_EQ(found.rfind(c.holder + " (", 0), 0u) << found;
            EXPECT_NE(found.find("this program"), std::string::npos) << found;
        }
    }
}

TEST_F(LockedFile, PermissionAdviceFollowsTheDevicesGroup) {
    const group* g = getgrgid(st_.st_gid);
    ASSERT_NE(g, nullptr);
    // Copied because getgrgid returns static storage that a later group lookup may overwrite.
    const std::string name = g->gr_name;
    // Gives the group read and write access, so that joining it would really help; the file starts
    // out as 0600.
    ASSERT_EQ(chmod(path_.c_str(), 0660), 0);
    host::bios::Problem p = host::bios::open_problem("COM1", path_, EACCES);
    EXPECT_NE(p.message.find("usermod -aG " + name + " $USER"), std::string::npos) << p.message;
    // The bar is the alert's line break, expected right after the group's name.
    EXPECT_NE(p.alert.find("to the " + name + "|group"), std::string::npos) << p.alert;

    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);  // the group may not open it either
    p = host::bios::open_problem("COM1", path_, EACCES);
    EXPECT_NE(p.message.find("only root may open it"), std::string::npos) << p.message;
    EXPECT_EQ(p.message.find("usermod"), std::string::npos) << p.message;
    EXPECT_NE(p.alert.find("Only root may open it."), std::string::npos) << p.alert;
}

// The rate asked for goes in before the rate the line got. Both texts are compared whole, so the
// alert's line breaks and its icon 1, where a failed open has 3, are fixed here as well.
TEST(Problems, ARefusedRateIsToldAsAskedAndTaken) {
    const host::bios::RateRefusal r =
        host::bios::rate_refusal("COM2", "/dev/ttyUSB1", 250000, 230400);
    EXPECT_EQ(r.message, "COM2: /dev/ttyUSB1 does not take 250000 baud; it runs at 230400");
    EXPECT_EQ(r.alert,
              "[1][COM2: /dev/ttyUSB1|does not take 250000 baud;|it runs at 230400.][ OK ]");
}

// Even parity is PARENB alone and odd needs PARODD with it. B0 is standard_speed's answer for a
// rate without a termios constant, zero and negative rates included; the others must survive the
// way to the constant and back.
TEST(LineText, TheFrameAndTheRates) {
    struct Case {
        tcflag_t cflag;
        const char* frame;
    };
    const Case cases[] = {{CS8, "8N1"},
                          {CS7 | PARENB, "7E1"},
                          {CS7 | PARENB | PARODD | CSTOPB, "7O2"},
                          {CS5 | CSTOPB, "5N2"},
                          {CS6 | PARENB | PARODD, "6O1"}};
    for (const Case& c : cases) {
        termios t{};
        t.c_cflag = c.cflag;
        EXPECT_EQ(host::bios::frame_of(t), c.frame);
    }
    for (int rate : {50, 110, 9600, 115200, 460800, 1000000, 4000000}) {
        SCOPED_TRACE(rate);
        const speed_t s = host::bios::standard_speed(rate);
        ASSERT_NE(s, B0);
        EXPECT_EQ(host::bios::baud_of(s), rate);
    }
    for (int rate : {74880, 250000, 31250, 0, -5})
        EXPECT_EQ(host::bios::standard_speed(rate), B0) << rate;
}

// Brackets and bars would break up the alert string, so each becomes a question mark. The sample
// path has 57 characters: the first 20 go, and "..." with the last 37 makes exactly 40. The tail
// is what stays, and there the names of such adapters differ.
TEST(Problems, AlertLinesAreSafeAndShort) {
    EXPECT_EQ(host::bios::alert_line("a|b]c[d"), "a?b?c?d");
    const std::string long_path = "/dev/serial/by-id/usb-Some_Vendor_Adapter_0123456789-if00";
    const std::string line = host::bios::alert_line(long_path);
    EXPECT_EQ(line.size(), 40u);
    EXPECT_EQ(line.rfind("...", 0), 0u);
    EXPECT_EQ(line.substr(3), long_path.substr(long_path.size() - 37));
}

}  // namespace
