// DOS file services (software interrupt 0x21), as the host serves them.
//
// Paths are DOS paths ("C:FILE.TXT", "C:\DATA\X.TXT"), byte strings ended by
// NUL. Failures come back as the DOS error code negated.
//
//   dos_open     AH 3Dh: open an existing file; handle (5 and up) or -error
//   dos_create   AH 3Ch: create, or cut an existing file to length 0
//   dos_close    AH 3Eh: 0 or -error
//   dos_read     AH 3Fh: bytes read, 0 at the end, or -error
//   dos_write    AH 40h: bytes written, or -error
//   dos_current_drive  AH 19h: 0 for A:, 1 for B:, 2 for C: ...
#pragma once

#include <cstdint>

// DOS error codes
constexpr int16_t DOS_EINVFNC = 1;
constexpr int16_t DOS_ENOFILE = 2;
constexpr int16_t DOS_ENOPATH = 3;
constexpr int16_t DOS_EMFILE = 4;
constexpr int16_t DOS_EACCES = 5;
constexpr int16_t DOS_EBADF = 6;
constexpr int16_t DOS_EINVACC = 12;
constexpr int16_t DOS_EINVDRV = 15;
constexpr int16_t DOS_ENOTREADY = 21;

int16_t dos_open(const char* path, uint8_t mode);
int16_t dos_create(const char* path, uint16_t attributes);
int16_t dos_close(int16_t handle);
int16_t dos_read(int16_t handle, void* buffer, uint16_t count);
int16_t dos_write(int16_t handle, const void* buffer, uint16_t count);
uint8_t dos_current_drive();
