/*
 * Works on the text alone and never asks the file system: cut at the NUL, drop the drive, turn the
 * slashes, then measure.
 */
#include "host/dos/dos_path.h"

#include <cerrno>

#include "pc/dos.h"

namespace host::dos {

HostPath map_dos_path(std::string_view dos_path) {
    HostPath out;
    std::size_t nul = dos_path.find('\0');
    if (nul != std::string_view::npos) dos_path = dos_path.substr(0, nul);

    // The size test comes first, so a one-letter path is never read past its end.
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (dos_path[0] != 'C' && dos_path[0] != 'c') {
            out.error = DOS_EINVDRV;  // only C: is ready
            return out;
        }
        dos_path.remove_prefix(2);
    }
    // Also guards the read of the first character below.
    if (dos_path.empty()) {
        out.error = DOS_ENOFILE;  // a drive, or nothing, names no file
        return out;
    }

    bool from_root = dos_path[0] == '\\' || dos_path[0] == '/';
    out.path.reserve(dos_path.size() + 2);
    if (!from_root) out.path = "./";
    for (char c : dos_path) out.path += c == '\\' ? '/' : c;
    // Measured with the "./" in place: a relative path of 4093 bytes gives 4095 and passes, 4094
    // is refused.
    if (out.path.size() > kMaxHostPath) {
        out.error = DOS_ENOPATH;
        out.path.clear();
    }
    return out;
}

int16_t dos_error_of(int host_errno) {
    switch (host_errno) {
        case ENOENT: return DOS_ENOFILE;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DOS_ENOPATH;
        case EMFILE:
        case ENFILE: return DOS_EMFILE;
        case EBADF: return DOS_EBADF;
        default: return DOS_EACCES;  // EACCES, EPERM, EROFS, EISDIR, ENXIO, EIO ...
    }
}

}  // namespace host::dos
