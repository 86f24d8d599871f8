// Bit-row machinery shared by every VDI output (see internal.h).
#include <cstring>
#include <vector>

#include "host/vdi/internal.h"

namespace host::vdi {
namespace {

// A logic mode's result for whole bytes. Bit k of the mode number is the
// result for one (source, destination) pair: bit 0 for (1, 1), bit 1 for
// (1, 0), bit 2 for (0, 1), bit 3 for (0, 0).
template <int Op>
inline uint8_t logic(unsigned s, unsigned d) {
    // Each set bit of Op adds one term. Op 6 with s = 1100 and d = 1010 gives 0100 from s & ~d and
    // 0010 from ~s & d, together 0110, an exclusive or. The complements also set bits above the
    // low eight, which the cast drops.
    unsigned r = 0;
    if constexpr (Op & 1) r |= s & d;
    if constexpr (Op & 2) r |= s & ~d;
    if constexpr (Op & 4) r |= ~s & d;
    if constexpr (Op & 8) r |= ~s & ~d;
    return static_cast<uint8_t>(r);
}

// Bits outside m keep their value from d: with Op 3, s = 0xFF, d = 0 and m = 0x1F the result is
// 0x1F.
template <int Op>
inline uint8_t merge(uint8_t s, uint8_t d, uint8_t m) {
    return static_cast<uint8_t>((d & ~m) | (logic<Op>(s, d) & m));
}

// Needs n of at least 1, which apply_row ensures. Only the two end bytes are masked; the bytes
// between are written whole, and with n = 2 there are none.
template <int Op>
void row(uint8_t* dst, const uint8_t* src, int n, uint8_t lm, uint8_t rm) {
    if (n == 1) {
        dst[0] = merge<Op>(src[0], dst[0], static_cast<uint8_t>(lm & rm));
        return;
    }
    dst[0] = merge<Op>(src[0], dst[0], lm);
    uint8_t* d = dst + 1;
    const uint8_t* s = src + 1;
    int mid = n - 2;
    if constexpr (Op == S_ONLY) {
        // memmove, because src may be dst itself, which memcpy does not allow.
        std::memmove(d, s, static_cast<std::size_t>(mid));
    } else if constexpr (Op == ALL_WHITE || Op == ALL_BLACK) {
        std::memset(d, Op == ALL_BLACK ? 0xFF : 0x00, static_cast<std::size_t>(mid));
    } else if constexpr (Op != D_ONLY) {
        for (int i = 0; i < mid; ++i) d[i] = logic<Op>(s[i], d[i]);
    }
    dst[n - 1] = merge<Op>(src[n - 1], dst[n - 1], rm);
}

}  // namespace

// Turns the run-time mode into a template instance, so the choice is made once per row and not for
// each byte. Mode 5 is (s & d) | (~s & d), which is d, so there is nothing to write; numbers
// outside 0 to 15 change nothing either.
void apply_row(int op, uint8_t* dst, const uint8_t* src, int n, uint8_t lm, uint8_t rm) {
    if (n <= 0) return;
    switch (op) {
        case 0: row<0>(dst, src, n, lm, rm); break;
        case 1: row<1>(dst, src, n, lm, rm); break;
        case 2: row<2>(dst, src, n, lm, rm); break;
        case 3: row<3>(dst, src, n, lm, rm); break;
        case 4: row<4>(dst, src, n, lm, rm); break;
        case 5: break;
        case 6: row<6>(dst, src, n, lm, rm); break;
        case 7: row<7>(dst, src, n, lm, rm); break;
        case 8: row<8>(dst, src, n, lm, rm); break;
        case 9: row<9>(dst, src, n, lm, rm); break;
        case 10: row<10>(dst, src, n, lm, rm); break;
        case 11: row<11>(dst, src, n, lm, rm); break;
        case 12: row<12>(dst, src, n, lm, rm); break;
        case 13: row<13>(dst, src, n, lm, rm); break;
        case 14: row<14>(dst, src, n, lm, rm); break;
        case 15: row<15>(dst, src, n, lm, rm); break;
        default: break;
    }
}

void gather_bits(const uint8_t* src, int src_bytes, int first_bit, uint8_t* out, int out_bytes) {
    // For first_bit = -3 this gives i0 = -1 and shift = 5, so the first output byte is three zero
    // bits followed by the top five bits of src[0].
    const int i0 = first_bit >> 3;  // floor, also for negative positions
    const int shift = first_bit & 7;
    if (shift == 0 && i0 >= 0 && i0 + out_bytes <= src_bytes) {
        std::memcpy(out, src + i0, static_cast<std::size_t>(out_bytes));
        return;
    }
    auto at = [&](int i) -> unsigned { return i >= 0 && i < src_bytes ? src[i] : 0u; };
    // Bytes whose two source bytes both lie inside the line need no checks.
    int j_lo = -i0;
    // With 4 source bytes, first_bit 5 and 4 output bytes, i0 is 0 and j_hi is 4 - 1 - 0 - 1 = 2.
    // Bytes 0 to 2 go through the fast run; byte 3 would need source byte 4 and goes through at(),
    // which reads it as 0.
    int j_hi = src_bytes - 1 - i0 - (shift ? 1 : 0);  // last j with both bytes inside
    if (j_lo < 0) j_lo = 0;
    if (j_hi > out_bytes - 1) j_hi = out_bytes - 1;
    for (int j = 0; j < out_bytes; ++j) {
        if (j == j_lo && j_lo <= j_hi) {
            const uint8_t* p = src + i0 + j;
            if (shift == 0) {
                std::memcpy(out + j, p, static_cast<std::size_t>(j_hi - j_lo + 1));
            } else {
                for (int k = 0; k <= j_hi - j_lo; ++k)
                    out[j + k] = static_cast<uint8_t>((p[k] << shift) | (p[k + 1] >> (8 - shift)));
            }
            // The loop's own ++j then goes on just after the run.
            j = j_hi;
            continue;
        }
        unsigned hi = at(i0 + j);
        unsigned v = shift ? (hi << shift) | (at(i0 + j + 1) >> (8 - shift)) : hi;
        out[j] = static_cast<uint8_t>(v);
    }
}

void combine_span(int op, uint8_t* dst_line, int dx, int w, const uint8_t* src, int src_bytes,
                  int sx) {
    if (w <= 0) return;
    // dx = 5 and w = 10 cover pixels 5 to 14, so bytes 0 to 1 and n = 2.
    const int first = dx >> 3;
    const int last = (dx + w - 1) >> 3;
    const int n = last - first + 1;
    // Source bit lined up with bit 0 of the first destination byte.
    const int base = sx - (dx & 7);
    const uint8_t* s;
    if ((base & 7) == 0 && base >= 0 && (base >> 3) + n <= src_bytes) {
        s = src + (base >> 3);  // same phase: use the source bytes as they are
    } else {
        // Slot 0 is overwritten here, so src must not lie in that slot.
        uint8_t* tmp = scratch(0, static_cast<std::size_t>(n));
        gather_bits(src, src_bytes, base, tmp, n);
        s = tmp;
    }
    apply_row(op, dst_line + first, s, n, left_mask(dx), right_mask(dx + w - 1));
}

// Growing a slot may move its buffer, so a pointer from an earlier call for the same slot and
// thread may no longer hold. The bytes are not cleared between uses, and slot numbers wrap at 4.
uint8_t* scratch(int slot, std::size_t bytes) {
    thread_local std::vector<uint8_t> rows[4];
    std::vector<uint8_t>& v = rows[slot & 3];
    if (v.size() < bytes) v.resize(bytes);
    return v.data();
}

int plane_colour(int16_t colour) { return colour == 0 ? 0 : 1; }

// The mask is the source. MD_TRANS sets (s | d) or clears (~s & d) where it has set bits; MD_ERASE
// does the same where it has clear bits, hence ~s | d and s & d. MD_XOR ignores the colour, and an
// unknown mode acts as replace.
int write_op(int16_t mode, int fore) {
    switch (mode) {
        case MD_TRANS: return fore ? S_OR_D : NOTS_AND_D;
        case MD_XOR: return S_XOR_D;
        case MD_ERASE: return fore ? NOTS_OR_D : S_AND_D;
        default: return fore ? S_ONLY : ALL_WHITE;
    }
}

}  // namespace host::vdi
