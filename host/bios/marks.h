// Turning marked tty input into BIOS receive results.
//
// With PARMRK the line discipline reports a byte received with a parity or
// framing error as 0xFF 0x00 byte, a break as 0xFF 0x00 0x00, and a real
// 0xFF as 0xFF 0xFF. MarkDecoder undoes that: plain bytes become results
// 0..255, marked ones results of 256 or more with the error in the high
// byte (AH) as the BIOS line status reports it. A sequence split between
// two reads is completed by the next one.
//
//   set_marking  whether the input is marked at all, and whether parity is
//                checked (to tell a parity error from a framing error)
//   decode       results for n input bytes into out (at most n + 1 of them:
//                a stray 0xFF left from the last call may come out too);
//                returns how many
//   reset        forget a half-read sequence (the device was reopened)
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::bios {

class MarkDecoder {
public:
    void set_marking(bool marked, bool parity_checked);
    std::size_t decode(const uint8_t* in, std::size_t n, uint16_t* out);
    void reset() { state_ = State::Plain; }

private:
    enum class State { Plain, AfterFF, AfterFF00 };
    bool marked_ = false;
    bool parity_checked_ = false;
    State state_ = State::Plain;
};

}  // namespace host::bios
