// The line ring: what each byte does to the slots and the indices.
#include "view/ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogs/settings.h"
#include "tests/view/ring_check.h"

namespace {

using vexa_test::ring_fault;
using vexa_test::ring_start;
using vexa_test::RingModel;

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Walks the string as unsigned char, so a byte such as 0xE1 reaches the ring as 225 and not as a
// negative number where char is signed.
void feed(const std::string& bytes) {
    for (unsigned char b : bytes) ring_put_char(b);
}

struct SlotText {
    int16_t slot;
    std::string text;  // up to the NUL
};

// One input and the ring state expected after it. No field for the oldest slot is needed: no case
// ends 79 lines, so slot 0 stays the oldest.
struct PutCase {
    const char* name;
    int16_t newline_char;
    std::string bytes;
    int16_t current;
    int16_t end;
    int16_t cursor_col;
    std::vector<SlotText> slots;
};

class RingPut : public ::testing::TestWithParam<PutCase> {};

TEST_P(RingPut, SlotsAndIndices) {
    const PutCase& c = GetParam();
    // The ring looks up the line-end byte in this global while it takes bytes, so it must be set
    // before the feed. It is put back to 13 at the end because the tests share one process.
    link_options.newline_char = c.newline_char;
    ring_start();
    feed(c.bytes);
    EXPECT_EQ(screen_ring.oldest, 0);
    EXPECT_EQ(screen_ring.current, c.current);
    EXPECT_EQ(screen_ring.end, c.end);
    EXPECT_EQ(screen_ring.cursor_col, c.cursor_col);
    // Only the slots a case lists are compared, each up to its first NUL; bytes behind the NUL are
    // not looked at here.
    for (const SlotText& s : c.slots) {
        EXPECT_EQ(std::string(screen_ring.lines[s.slot]), s.text) << "slot " << s.slot;
    }
    EXPECT_EQ(ring_fault(screen_ring), "");
    link_options.newline_char = 13;
}

// The longest text a slot can hold: 79 characters, with byte 79 kept for the NUL.
const std::string a79 = repeat('a', 79);

// The wrap is delayed: 79 characters leave the cursor at 79 in slot 0, and only the next printable
// byte opens slot 1, so a newline at column 79 ends one line, not two. Whether a byte is kept
// depends on its low seven bits, 32 to 122: 0xFB gives 123 and is dropped, 0xE1 gives 97 and is
// stored whole. Literals are split before a "b" because a hex escape would swallow it as a digit.
// The names become test names, so they may hold only letters, digits and underscores and must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RingPut,
    ::testing::Values(
        PutCase{"untouched_line_reads_as_spaces", 13, "", 0, 1, 0, {{0, repeat(' ', 79)}}},
        PutCase{"fills_79_columns", 13, a79, 0, 1, 79, {{0, a79}}},
        PutCase{"wraps_the_80th", 13, a79 + "b", 1, 2, 1, {{0, a79}, {1, "b"}}},
        PutCase{"wrap_twice",
                13,
                a79 + repeat('b', 79) + "c",
                2,
                3,
                1,
                {{0, a79}, {1, repeat('b', 79)}, {2, "c"}}},
        PutCase{
            "newline_at_40", 13, repeat('x', 40) + "\r", 1, 2, 0, {{0, repeat('x', 40)}, {1, ""}}},
        PutCase{"newline_after_wrap_column", 13, a79 + "\r", 1, 2, 0, {{0, a79}, {1, ""}}},
        PutCase{"cr_ends_lf_dropped", 13, "ab\ncd\r", 1, 2, 0, {{0, "abcd"}, {1, ""}}},
        PutCase{"lf_ends_cr_dropped", 10, "ab\rcd\n", 1, 2, 0, {{0, "abcd"}, {1, ""}}},
        PutCase{"backspace_at_column_0", 13, "\b", 0, 1, 0, {{0, repeat(' ', 79)}}},
        PutCase{"delete_at_column_0", 13, "\x7f", 0, 1, 0, {{0, repeat(' ', 79)}}},
        PutCase{"backspace_ends_in_space", 13, "hello\b", 0, 1, 4, {{0, "hell "}}},
        PutCase{"delete_ends_in_space", 13, "hello\x7f", 0, 1, 4, {{0, "hell "}}},
        PutCase{"overwrite_after_backspace", 13, "hello\b\bXY", 0, 1, 5, {{0, "helXY"}}},
        PutCase{"backspace_stops_at_line_start", 13, "ab\rc\b\b\b", 1, 2, 0, {{0, "ab"}, {1, " "}}},
        PutCase{"backspace_never_crosses_a_wrap", 13, a79 + "b\b\b", 1, 2, 0, {{0, a79}, {1, " "}}},
        PutCase{"braces_bar_tilde_dropped", 13, "a{|}~b", 0, 1, 2, {{0, "ab"}}},
        PutCase{"high_braces_dropped",
                13,
                "a\xfb\xfc\xfd\xfe"
                "b",
                0,
                1,
                2,
                {{0, "ab"}}},
        PutCase{"controls_dropped",
                13,
                std::string("a\x01\t\x1b\x0c\x07", 6) + "b",
                0,
                1,
                2,
                {{0, "ab"}}},
        PutCase{"high_controls_dropped",
                13,
                "a\x88\x8d\x9b\xff\x80"
                "b",
                0,
                1,
                2,
                {{0, "ab"}}},
        PutCase{"high_letters_kept", 13, "a\xe1\xa0\xfa", 0, 1, 4, {{0, "a\xe1\xa0\xfa"}}},
        PutCase{"space_and_z_are_the_bounds", 13, " z", 0, 1, 2, {{0, " z"}}}),
    [](const ::testing::TestParamInfo<PutCase>& i) { return std::string(i.param.name); });

TEST(Ring, NulIsDroppedNotAnEnd) {
    link_options.newline_char = 13;
    ring_start();
    ring_put_char('a');
    // A stored zero would end the text early and the slot would read "a".
    ring_put_char(0);
    ring_put_char('b');
    EXPECT_EQ(std::string(screen_ring.lines[0]), "ab");
}

// Only the whole value ends a line or erases: a high byte besides 13 or 8
// makes a code that is dropped like any control.
TEST(Ring, WholeValueComparedForNewlineAndBackspace) {
    link_options.newline_char = 13;
    ring_start();
    feed("abc");
    // Passed directly because feed can only deliver 0 to 255. The low bytes are 13, 8 and 127, so
    // a comparison of the low byte alone would start a line or move the cursor back from column 3.
    ring_put_char(0x10D);
    ring_put_char(0x108);
    ring_put_char(0x17F);
    EXPECT_EQ(screen_ring.current, 0);
    EXPECT_EQ(screen_ring.cursor_col, 3);
    EXPECT_EQ(std::string(screen_ring.lines[0]), "abc");
}

TEST(Ring, StoresOnlyUpToTheNulAndKeepsOldBytesAfterIt) {
    link_options.newline_char = 13;
    ring_start();
    // The first line end closes slot 0, the second closes slot 1 while it is still empty, leaving
    // a lone NUL at its start.
    feed("abcdefgh\r\r");  // slots 0 and 1 used, slot 2 current
    EXPECT_EQ(screen_ring.lines[1][0], '\0');
    // Bytes after the NUL of slot 1 keep what ring_clear left there.
    EXPECT_EQ(screen_ring.lines[1][1], ' ');
}

// The indices and the number of lines in use expected after a number of line ends from a fresh
// ring.
struct FullCase {
    int line_ends;
    int16_t oldest;
    int16_t current;
    int16_t end;
    int16_t in_use;
};

class RingFull : public ::testing::TestWithParam<FullCase> {};

// Line i holds "L<i>"; after the line ends the oldest kept must be the
// right one and the count must stay at 79.
TEST_P(RingFull, DropsTheOldestLine) {
    const FullCase& c = GetParam();
    link_options.newline_char = 13;
    ring_start();
    // Each pass fills the current line and then opens the next, so after n passes the current line
    // is number n and empty.
    for (int i = 0; i < c.line_ends; ++i) feed("L" + std::to_string(i) + "\r");
    EXPECT_EQ(screen_ring.oldest, c.oldest);
    EXPECT_EQ(screen_ring.current, c.current);
    EXPECT_EQ(screen_ring.end, c.end);
    // At most 79 of the 80 slots are in use; the spare one keeps oldest and end apart, since equal
    // indices would be counted here as 80 lines.
    EXPECT_EQ(ring_span(screen_ring.oldest, screen_ring.end, 80, 0), c.in_use);
    int first_kept = c.line_ends + 1 - c.in_use;  // line number in slot oldest
    EXPECT_EQ(std::string(screen_ring.lines[screen_ring.oldest]),
              first_kept < c.line_ends ? "L" + std::to_string(first_kept) : "");
    EXPECT_EQ(std::string(screen_ring.lines[screen_ring.current]), "");
    EXPECT_EQ(ring_fault(screen_ring), "");
}

// 78 line ends fill the ring without loss; the 79th is the first to drop a line, moving oldest to
// 1 while end wraps to 0.
INSTANTIATE_TEST_SUITE_P(LineEnds, RingFull,
                         ::testing::Values(FullCase{1, 0, 1, 2, 2}, FullCase{78, 0, 78, 79, 79},
                                           FullCase{79, 1, 79, 0, 79}, FullCase{80, 2, 0, 1, 79},
                                           FullCase{200, 42, 40, 41, 79}));

TEST(Ring, WrapDropsTheOldestLineOfAFullRing) {
    link_options.newline_char = 13;
    ring_start();
    // Leaves 79 lines in use with slot 78 current and nothing dropped yet, so the next new line
    // must push one out.
    for (int i = 0; i < 78; ++i) feed("\r");
    ASSERT_EQ(screen_ring.oldest, 0);
    feed(a79 + "b");  // the wrap is the 79th line end
    EXPECT_EQ(screen_ring.oldest, 1);
    EXPECT_EQ(screen_ring.current, 79);
    EXPECT_EQ(screen_ring.end, 0);
    EXPECT_EQ(std::string(screen_ring.lines[78]), a79);
    EXPECT_EQ(std::string(screen_ring.lines[79]), "b");
}

TEST(Ring, ClearBlanksEverySlotAndKeepsTheIndices) {
    ScreenRing& r = screen_ring;
    // Overwrites the final NUL of each slot too, so the comparison with exactly 79 spaces also
    // proves that ring_clear puts the terminator back.
    for (auto& line : r.lines) std::fill(std::begin(line), std::end(line), 'q');
    // Values that differ from a fresh ring's, so a reset of the indices would show.
    r.oldest = 7;
    r.current = 12;
    r.end = 13;
    r.cursor_col = 33;
    ring_clear();
    for (int s = 0; s < RING_SLOTS; ++s) {
        ASSERT_EQ(std::string(r.lines[s]), repeat(' ', 79)) << "slot " << s;
    }
    EXPECT_EQ(r.oldest, 7);
    EXPECT_EQ(r.current, 12);
    EXPECT_EQ(r.end, 13);
    EXPECT_EQ(r.cursor_col, 33);
}

TEST(Ring, PutStringIsEachByteUpToTheNul) {
    link_options.newline_char = 13;
    ring_start();
    // The high letter lands in column 2 of slot 1, the backspace blanks it and steps back, and the
    // "o" takes its place, giving "two" with the cursor at 3.
    ring_put_string("one\rtw\xe1\bo");
    EXPECT_EQ(std::string(screen_ring.lines[0]), "one");
    EXPECT_EQ(std::string(screen_ring.lines[1]), "two");
    EXPECT_EQ(screen_ring.cursor_col, 3);
    ring_put_string("");
    EXPECT_EQ(screen_ring.cursor_col, 3);
}

// Steps forward from one index to another around a ring of the given size. Equal indices can mean
// empty or full, and equal_is_zero chooses between 0 and size.
struct SpanCase {
    int16_t from, to, size, equal_is_zero, want;
};

TEST(Ring, SpanTable) {
    // A span that passes the end adds the size: from 70 to 5 is 5 - 70 + 80 = 15.
    const SpanCase cases[] = {{5, 5, 80, 0, 80},  {5, 5, 80, 1, 0},   {70, 5, 80, 0, 15},
                              {5, 70, 80, 1, 65}, {0, 79, 80, 0, 79}, {79, 0, 80, 1, 1},
                              {1, 0, 80, 0, 79},  {3, 4, 10, 0, 1}};
    for (const SpanCase& c : cases) {
        EXPECT_EQ(ring_span(c.from, c.to, c.size, c.equal_is_zero), c.want)
            << c.from << " " << c.to << " " << c.equal_is_zero;
    }
}

struct BackCase {
    int16_t index, size, count, want;
};

TEST(Ring, BackTable) {
    // Stepping back below zero adds the size: 3 - 10 + 80 = 73, while 10 - 10 stays 0.
    const BackCase cases[] = {{3, 80, 10, 73}, {30, 80, 10, 20}, {10, 80, 10, 0},
                              {0, 80, 1, 79},  {0, 80, 79, 1},   {79, 80, 0, 79}};
    for (const BackCase& c : cases) {
        EXPECT_EQ(ring_back(c.index, c.size, c.count), c.want) << c.index << " " << c.count;
    }
}

TEST(Ring, MinMax) {
    EXPECT_EQ(min16(-3, 2), -3);
    EXPECT_EQ(min16(7, 7), 7);
    EXPECT_EQ(max16(-3, 2), 2);
    // The difference of these two does not fit in 16 bits, so a comparison by 16-bit subtraction
    // would pick the wrong one.
    EXPECT_EQ(max16(INT16_MIN, INT16_MAX), INT16_MAX);
}

// A line's text as the window shows it: up to its NUL, then blank cells.
std::string shown_text(const char* line) {
    // Padding to the full width makes both texts of a slot equally long for the column loop below,
    // and makes a stored space equal to a cell behind the NUL.
    std::string text(line, std::strlen(line));
    text.resize(RING_WIDTH, ' ');
    return text;
}

// Seeded random stretches of bytes, rich in line ends and erasures, each
// after the changes were last taken as shown: every line of the stretch
// that is not covered as begun since is unchanged but for the one that was
// current, whose changed columns lie within what the ring noted (erased
// when its text grew shorter), and a dropped line is noted.
TEST(Ring, WhatChangedIsNoted) {
    link_options.newline_char = 13;
    // The fixed seed lets a failing round be replayed.
    std::mt19937 rng(20270104u);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> length(0, 120);
    ring_start();
    for (int round = 0; round < 3000; ++round) {
        // The copy and the reset of the notes belong together: a byte put between them would be
        // missing from one side. The ring itself is not restarted between rounds, so it goes on
        // filling and dropping lines.
        const ScreenRing before = screen_ring;
        ring_changes_shown();
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            const int p = pick(rng);
            // About 3 in 100 bytes end a line, 9 erase and the rest are letters.
            ring_put_char(static_cast<int16_t>(p < 3 ? 13 : p < 12 ? 8 : 'a' + p % 26));
        }
        const ScreenRing& now = screen_ring;
        const RingChanges& c = ring_changes();
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " bytes");
        EXPECT_EQ(c.dropped != 0, now.oldest != before.oldest);
        for (int16_t s = now.oldest; s != now.end; s = static_cast<int16_t>((s + 1) % RING_SLOTS)) {
            // Counts back from the current line, which has age 0. With two lines begun, ages 0 and
            // 1 are new, age 2 is the line that was current at the copy, and anything older must
            // be untouched.
            const int16_t age = static_cast<int16_t>(ring_span(s, now.end, RING_SLOTS, 1) - 1);
            if (age < c.lines_begun) continue;  // begun since: drawn whole
            const std::string was = shown_text(before.lines[s]), is = shown_text(now.lines[s]);
            if (age > c.lines_begun) {
                ASSERT_EQ(is, was) << "slot " << s << " changed unnoted";
                continue;
            }
            ASSERT_EQ(s, before.current) << "the noted line is the one current before";
            // While the line is still current, the columns left of the cursor count as noted too:
            // with c.hi at 4 and the cursor at 9 the bound is 8. Once the line has been left, c.hi
            // alone must cover its changes.
            const int16_t hi =
                age == 0 ? max16(c.hi, static_cast<int16_t>(now.cursor_col - 1)) : c.hi;
            const std::size_t length = std::strlen(now.lines[s]);
            for (std::size_t col = 0; col < was.size(); ++col) {
                if (was[col] == is[col]) continue;
                ASSERT_GE(static_cast<int>(col), c.lo) << "slot " << s;
                ASSERT_LE(static_cast<int>(col), hi) << "slot " << s;
                // Past the text a replace-mode redraw does not reach.
                if (col >= length) {
                    // For example "abc" after two backspaces is "a" and a space, length 2: the old
                    // "c" in column 2 is now behind the text, so the erased flag is needed to get
                    // it cleared.
                    ASSERT_EQ(c.erased, 1) << "slot " << s << " column " << col;
                }
            }
        }
    }
}

// Seeded random bytes, rich in line ends and erasures so the ring fills,
// wraps and drops lines many times: after every byte the invariants hold
// and the text equals the plain model.
TEST(Ring, RandomBytesKeepInvariantsAndMatchModel) {
    // Each setting also sends the other line-end byte at times, which must then be dropped.
    for (int16_t nl : {int16_t{13}, int16_t{10}}) {
        link_options.newline_char = nl;
        std::mt19937 rng(20261222u + static_cast<unsigned>(nl));
        std::uniform_int_distribution<int> any(0, 255);
        std::uniform_int_distribution<int> pick(0, 99);
        ring_start();
        RingModel model;
        model.newline_char = nl;
        for (int i = 0; i < 25000; ++i) {
            int p = pick(rng);
            // Out of 100 bytes about 4 end a line, 4 are backspace, 2 delete and 30 letters; the
            // rest are drawn from all 256 values.
            int b = p < 4 ? nl : p < 8 ? 8 : p < 10 ? 127 : p < 40 ? 'a' + p % 26 : any(rng);
            ring_put_char(static_cast<int16_t>(b));
            model.put(b);
            // The invariants come first because the model comparison reads slots as C strings and
            // relies on valid indices and a NUL in each line.
            std::string fault = ring_fault(screen_ring);
            ASSERT_EQ(fault, "") << "after byte " << i << " (" << b << ")";
            std::string diff = model.mismatch(screen_ring);
            ASSERT_EQ(diff, "") << "after byte " << i << " (" << b << ")";
        }
    }
    link_options.newline_char = 13;
}

}  // namespace
