// The file selector's buffers and the path joined from them.
#include "files/paths.h"

#include "pc/dos.h"

char selector_dir[PATH_BUFFER] = "C:*.*";
char selector_name[PATH_BUFFER];
char full_path[PATH_BUFFER];

int16_t current_drive() { return dos_current_drive(); }

// ---- The joined path ---------------------------------------------------

namespace {

// Bounded copy of a NUL-ended string into dest at `at`; false when it does not fit.
bool put_string(char* dest, int16_t at, const char* src) {
    for (int16_t k = 0; k < PATH_BUFFER; ++k) {
        if (at + k >= PATH_BUFFER) return false;
        dest[at + k] = src[k];
        if (src[k] == 0) return true;
    }
    return false;  // src held no NUL in its 80 bytes
}

}  // namespace

int16_t build_full_path(char* destination) {
    int16_t mark = 0;
    int16_t i = 0;
    bool ok = false;
    for (;;) {
        char c = i < PATH_BUFFER ? selector_dir[i] : 0;
        if (c == '*' || c == '?') {
            ok = put_string(destination, mark, selector_name);
            break;
        }
        if (c == 0) {
            if ((i == 0 || destination[i - 1] != '\\') && i < PATH_BUFFER) destination[i++] = '\\';
            ok = put_string(destination, i, selector_name);
            break;
        }
        if (i >= PATH_BUFFER - 1) break;  // no room left for a name and its NUL
        destination[i++] = c;
        if (c == ':' || c == '\\') mark = i;
    }
    if (!ok) destination[0] = 0;  // never a path cut short
    return ok ? 1 : 0;
}
