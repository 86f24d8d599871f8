/*
 * Feeds one DOS path to map_dos_path and checks the answer against a host path worked out here
 * separately. Other drives and refusals must carry an expected error and no path; a served path
 * must match exactly.
 */
#include <string>
#include <string_view>

#include "fuzz/files/entries.h"
#include "host/dos/dos_path.h"
#include "pc/dos.h"

namespace vexa_fuzz {

std::string dos_path_entry(const uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    host::dos::HostPath p = host::dos::map_dos_path(in);

    // The DOS path ends at the first NUL, though map_dos_path is given the whole input.
    std::string_view text = in.substr(0, in.find('\0'));
    bool other_drive = text.size() >= 2 && text[1] == ':' && text[0] != 'C' && text[0] != 'c';
    if (other_drive)
        return p.error == DOS_EINVDRV && p.path.empty() ? "" : "another drive was served";
    if (p.error) {
        if (!p.path.empty()) return "a refused path came with a host path";
        if (p.error != DOS_ENOFILE && p.error != DOS_ENOPATH) return "an unexpected error code";
        return "";
    }
    if (p.path.size() > host::dos::kMaxHostPath) return "the host path is too long";
    if (p.path.find('\0') != std::string::npos) return "a NUL in the host path";
    if (p.path.find('\\') != std::string::npos) return "a backslash in the host path";
    std::string_view rest = text.size() >= 2 && text[1] == ':' ? text.substr(2) : text;
    // `C:\A\B.TXT` must give `/A/B.TXT`; `C:B.TXT` has no leading slash and must give `./B.TXT`.
    std::string expected;
    for (char c : rest) expected += c == '\\' ? '/' : c;
    if (expected.empty()) return "an empty path was served";
    if (expected[0] != '/')
        expected = "./" + expected;  // from the current directory, never the root
    if (p.path != expected) return "the host path is not the DOS path";
    return "";
}

}  // namespace vexa_fuzz
