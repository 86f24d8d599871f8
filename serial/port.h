// The four serial port operations, thin wrappers over the BIOS services.
//
// Each takes the BIOS port number (0 COM1, 1 COM2) and returns AX: AH the
// line status, AL a byte or the modem status.
//
//   port_init     apply an initialisation byte (speed, parity, stop, length)
//   port_send     send one byte; AH bit 7 set when it was not sent
//   port_receive  a received byte with AH 0 (result below 256), or 256 and
//                 more when there is no valid byte (time-out, line error)
//   port_status   bit 0x100 set while a received byte waits
#pragma once

#include <cstdint>

#include "pc/bios.h"

uint16_t port_init(int16_t port, int16_t init);
uint16_t port_send(int16_t port, int16_t byte);
// Receive and status are called once per byte of a drain: inline, so that
// the BIOS's own inline fast path is reached without a call.
inline uint16_t port_receive(int16_t port) {
    return bios_serial_receive(static_cast<uint16_t>(port));
}
inline uint16_t port_status(int16_t port) {
    return bios_serial_status(static_cast<uint16_t>(port));
}

// The results a port holds already, as a drain's inner loop walks them in
// locals: while next < ready the status shows a waiting byte and the
// receive is *next++, exactly as above; port_run_end gives the port its
// place back, before anything else asks it.
struct PortRun {
    const uint16_t* next;
    const uint16_t* ready;
};
inline PortRun port_run_begin(int16_t port) {
    const BiosReceiveLane& lane = bios_lane_of(static_cast<uint16_t>(port));
    return {lane.next, lane.ready};
}
inline void port_run_end(int16_t port, const PortRun& run) {
    bios_lane_of(static_cast<uint16_t>(port)).next = run.next;
}
