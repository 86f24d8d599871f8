#include "host/bios/marks.h"

#include <cstring>

#include "pc/bios.h"

namespace host::bios {

void MarkDecoder::set_marking(bool marked, bool parity_checked) {
    marked_ = marked;
    parity_checked_ = parity_checked;
    state_ = State::Plain;
}

std::size_t MarkDecoder::decode(const uint8_t* in, std::size_t n, uint16_t* out) {
    // Marks start with 0xFF: a read without one, outside a sequence begun
    // by the last read, holds plain bytes only.
    if (!marked_ || (state_ == State::Plain && std::memchr(in, 0xFF, n) == nullptr)) {
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
        return n;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t c = in[i];
        switch (state_) {
            case State::Plain:
                if (c == 0xFF)
                    state_ = State::AfterFF;
                else
                    out[count++] = c;
                break;
            case State::AfterFF:
                if (c == 0xFF) {
                    out[count++] = 0xFF;
                    state_ = State::Plain;
                } else if (c == 0x00) {
                    state_ = State::AfterFF00;
                } else {
                    // Not a sequence the line discipline makes: keep both bytes.
                    out[count++] = 0xFF;
                    out[count++] = c;
                    state_ = State::Plain;
                }
                break;
            case State::AfterFF00: {
                // A break arrives as a NUL with a framing error.
                uint16_t ah =
                    c == 0 ? (LS_BREAK | LS_FRAMING) : (parity_checked_ ? LS_PARITY : LS_FRAMING);
                out[count++] = static_cast<uint16_t>(ah << 8 | c);
                state_ = State::Plain;
                break;
            }
        }
    }
    return count;
}

}  // namespace host::bios
