// PC BIOS serial services (software interrupt 0x14), as the host serves them.
//
// Each call takes the port number (0 COM1, 1 COM2) and returns AX as the
// BIOS leaves it: AH line status, AL a byte or the modem status.
//
//   bios_serial_init     AH 0: apply an initialisation byte
//                        (bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 length)
//   bios_serial_send     AH 1: send one byte; AH bit 7 set when it was not taken
//   bios_serial_receive  AH 2: one received byte in AL with AH 0; AH non-zero
//                        (bit 7 time-out, bits 1-4 line errors) otherwise
//   bios_serial_status   AH 3: AH bit 0 set while a received byte waits
#pragma once

#include <cstdint>

// Line status bits (AH)
constexpr uint16_t LS_DATA_READY = 0x01;
constexpr uint16_t LS_OVERRUN = 0x02;
constexpr uint16_t LS_PARITY = 0x04;
constexpr uint16_t LS_FRAMING = 0x08;
constexpr uint16_t LS_BREAK = 0x10;
constexpr uint16_t LS_THR_EMPTY = 0x20;
constexpr uint16_t LS_TSR_EMPTY = 0x40;
constexpr uint16_t LS_TIMEOUT = 0x80;

uint16_t bios_serial_init(uint16_t port, uint8_t init);
uint16_t bios_serial_send(uint16_t port, uint8_t byte);
// A drain asks for the status and a byte once per byte. While a port holds
// results already read from its device, both are answered inline from its
// lane, with no call into the host; everything else takes the service. The
// host alone writes the lanes (a port whose calls are recorded keeps its
// lane empty, so every call is seen).
//
// Always ready <= end, and the status word has LS_DATA_READY in AH, so a
// status that saw a waiting byte tells the compiler that the receive right
// after it is served from the lane. The third lane belongs to no port and
// stays empty: any other port number takes the service, without a test of
// the number in the drain.
struct BiosReceiveLane {
    const uint16_t* next = nullptr;   // the next result to serve
    const uint16_t* ready = nullptr;  // status shows a waiting byte while next < ready
    const uint16_t* end = nullptr;    // receive serves from the lane while next < end
    uint16_t ready_status = 0;        // the status word meanwhile
};
extern BiosReceiveLane bios_receive_lanes[3];

uint16_t bios_serial_receive_service(uint16_t port);
uint16_t bios_serial_status_service(uint16_t port);

inline BiosReceiveLane& bios_lane_of(uint16_t port) {
    return bios_receive_lanes[port < 2 ? port : 2];
}

inline uint16_t bios_serial_receive(uint16_t port) {
    BiosReceiveLane& lane = bios_lane_of(port);
    if (lane.next < lane.ready || lane.next < lane.end) return *lane.next++;
    return bios_serial_receive_service(port);
}

inline uint16_t bios_serial_status(uint16_t port) {
    const BiosReceiveLane& lane = bios_lane_of(port);
    if (lane.next < lane.ready) return lane.ready_status | LS_DATA_READY << 8;
    return bios_serial_status_service(port);
}
