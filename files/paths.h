// The file selector's buffers and the path joined from them.
//
//   selector_dir / selector_name   what the file selector was given and chose
//   full_path         the path of the chosen file
//   build_full_path   join selector_dir and selector_name into 80 bytes; 1 when
//                     the path fits, else 0 and an empty destination (a path
//                     cut short would name another file)
//   current_drive     DOS's current drive, 0 for A:
#pragma once

#include <cstdint>

constexpr int16_t PATH_BUFFER = 80;

extern char selector_dir[PATH_BUFFER];
extern char selector_name[PATH_BUFFER];
extern char full_path[PATH_BUFFER];

int16_t build_full_path(char* destination);
int16_t current_drive();
