// The transfer file: the one DOS file in use, with its 512-byte block buffer.
//
// At most one file is open. Reads and writes go through `buffer` in blocks
// of 512 bytes; tf_flush writes the rest. Every operation but the opens
// first checks that the handle given is the open one.
//
//   file_open / file_create / file_close / file_read / file_write
//                   the DOS services; a failure is the DOS error code negated
//   tf_open_read    open for reading; the handle or -1
//   tf_create       create or cut to length 0; 0 or -1 (handle in `handle`)
//   tf_read         up to n bytes; the number delivered, 0 at the end, -1
//   tf_write        n bytes into the buffer; n or -1
//   tf_flush        write out the buffered bytes; 0 or -1
//   tf_at_end       1 once a block read found no more data (or a bad handle)
//   tf_close        close without writing the buffer; 1 or -1
//   tf_read_line    the next line: LF ends it, TAB to the next multiple of 8,
//                   control bytes dropped, at most len - 1 characters
//
// A line longer than len - 1 characters comes back in pieces; the kept byte
// at the cut is pushed back into `buffer` (it is still there, just before
// `position`) and starts the next piece, so no byte of the file is lost.
// A block write that reaches the disk only in part keeps the unwritten rest
// at the front of `buffer` (`position` counts it), so the next write or
// flush sends only that rest and no byte is written twice.
#pragma once

#include <cstdint>

constexpr int16_t TF_BLOCK = 512;

struct TransferFile {
    //  field            start  meaning
    int16_t handle;      // 0   DOS handle, or the negative result of a failed open
    int16_t is_open;     // 0   1 while a file is open
    int16_t end_seen;    // 0   1 once a block read found nothing or failed
    int16_t count;       // 0   reading: valid bytes in buffer
    int16_t position;    // 0   reading: next byte; writing: bytes waiting
    int16_t read_error;  // 0   1 once a block read failed (not the plain end of the file)
    unsigned char buffer[TF_BLOCK];
};

extern TransferFile transfer_file;

int16_t file_open(const char* path, int16_t mode);
int16_t file_create(const char* path, int16_t attributes);
int16_t file_close(int16_t handle);
int16_t file_read(int16_t handle, void* buffer, int16_t n);
int16_t file_write(int16_t handle, const void* buffer, int16_t n);

int16_t tf_open_read(const char* path, int16_t mode);
int16_t tf_create(const char* path, int16_t attributes);
int16_t tf_read(int16_t handle, unsigned char* destination, int16_t n);
int16_t tf_write(int16_t handle, const unsigned char* source, int16_t n);
int16_t tf_flush(int16_t handle);
int16_t tf_at_end(int16_t handle);
int16_t tf_close(int16_t handle);
void tf_read_line(int16_t handle, char* line, int16_t len);
