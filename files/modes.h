// Capture ("Echo to file") and transmit ("Transmit mode").
//
// Both use the one transfer file, so at most one runs. Each is started and
// stopped from the menu; the talk loop does the byte work. A mode shows its
// name in the window's info line and switches menu items 17, 19, 20, 21.
//
//   start_capture / stop_capture     menu items 17 and 19
//   start_transmit / stop_transmit   menu items 20 and 21 (stop_transmit also
//                                    at the end of the file and on the echo
//                                    alert's stop answer)
//   capture_byte      one byte for the capture file
//   files_shutdown    end both modes for the quit path
#pragma once

#include <cstdint>

#include "files/transfer.h"

extern int16_t transmit_active;
extern int16_t capture_active;

extern const char info_talk[];
extern const char info_capture[];
extern const char info_transmit[];

void start_capture();
void stop_capture();
void start_transmit();
void stop_transmit();

// One byte for the capture file (the talk loop's only way to write it). A
// failed write is told to the user once and ends the capture cleanly.
// While the block has room the byte goes straight into it, as tf_write
// would store it; a full block and a failure take the call.
//
//   capture_into_block  the store alone, for a caller that knows the
//                       capture runs: 1 when the byte went into the block,
//                       0 (nothing done) when it needs the call
void capture_byte_through_file(unsigned char b);
// Room left in the block: 0 when it is full or no file is open.
inline int16_t capture_block_room() {
    const TransferFile& f = transfer_file;
    return f.is_open && f.position < TF_BLOCK ? static_cast<int16_t>(TF_BLOCK - f.position) : 0;
}
inline int16_t capture_into_block(unsigned char b) {
    TransferFile& f = transfer_file;
    if (capture_block_room() == 0) return 0;
    f.buffer[f.position] = b;
    f.position = static_cast<int16_t>(f.position + 1);
    return 1;
}
// The block's room as a drain's inner loop fills it, in locals:
// capture_run_put_all stores n bytes (n no more than the room) as n calls of
// capture_into_block do, the low byte of each; capture_run_end gives the
// block its count, before anything else writes. A run begun with the
// capture off has no room.
struct CaptureRun {
    unsigned char* at;
    int16_t room;
};
inline CaptureRun capture_run_begin() {
    const int16_t room = capture_active ? capture_block_room() : int16_t{0};
    if (room == 0) return {nullptr, 0};
    return {transfer_file.buffer + transfer_file.position, room};
}
inline void capture_run_put_all(CaptureRun& run, const uint16_t* bytes, int16_t n) {
    for (int16_t i = 0; i < n; ++i) run.at[i] = static_cast<unsigned char>(bytes[i] & 0xFF);
    run.at += n;
    run.room = static_cast<int16_t>(run.room - n);
}
inline void capture_run_end(const CaptureRun& run) {
    if (run.at) transfer_file.position = static_cast<int16_t>(run.at - transfer_file.buffer);
}
inline void capture_byte(unsigned char b) {
    if (capture_active && capture_into_block(b)) return;
    capture_byte_through_file(b);
}

// The quit path: stop a running capture as its menu item does (every byte
// captured so far reaches the file) and close a file being sent.
void files_shutdown();
