// rsrc_load, rsrc_free, rsrc_gaddr and rsrc_obfix over resource_file.cpp.
#include "host/aes/resource.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "gem/aes.h"
#include "host/quote.h"
#include "host/trace.h"
#include "host/vdi/vdi_host.h"

namespace host::aes {
namespace {

struct LoaderState {
    std::string dir;  // empty: beside the executable
    std::unique_ptr<rsc::Resource> loaded;
    std::string error;
    int16_t screen_w = 640;
    int16_t screen_h = 480;
};

LoaderState& state() {
    static LoaderState s;
    return s;
}

// Offsets in the header are 16-bit: no resource file is longer than this.
constexpr std::size_t kMaxFile = 0xFFFF;

// The cell is the system font's, as graf_handle reports it; the screen is
// the Config's (640 x 480 until resource_init has run).
rsc::Metrics current_metrics() {
    rsc::Metrics m;
    const SystemFont& font = system_font();
    if (font.cell_w > 0 && font.cell_h > 0) {
        m.char_w = static_cast<int16_t>(font.cell_w);
        m.char_h = static_cast<int16_t>(font.cell_h);
    }
    m.screen_w = state().screen_w;
    m.screen_h = state().screen_h;
    return m;
}

// Where a file named without a folder is looked for: the configured folder,
// or else beside the executable and then in the installed data folder,
// ../share/vexa relative to it.
std::vector<std::string> search_dirs() {
    const std::string& dir = state().dir;
    if (!dir.empty()) return {dir};
    std::string exe = host::executable_dir();
    return {exe, exe + "/../share/vexa"};
}

// The name as found in dir, or else a file there whose name differs only in
// case ("Vexa.rsc" for "VEXA.RSC"), as DOS names would match; empty if none.
std::string find_in(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The first folder's match; when none has the file, its path in the first
// folder, for the error message.
std::string find_file(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    std::vector<std::string> dirs = search_dirs();
    if (name.find('/') == std::string::npos)
        for (const std::string& dir : dirs)
            if (std::string path = find_in(dir, name); !path.empty()) return path;
    return dirs.front() + "/" + name;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    // O_NONBLOCK: opening a FIFO must not hang; only regular files are read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = shown_path(path) + ": cannot be opened";
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = shown_path(path) + ": not a regular file";
        return false;
    }
    out.resize(kMaxFile);
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            error = shown_path(path) + ": cannot be read";
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    out.resize(got);
    return true;
}

void* field_address(const rsc::Resource& r, int16_t type, std::size_t i) {
    auto in = [i](const auto& v) { return i < v.size(); };
    switch (type) {
        case R_TREE: return in(r.trees) ? r.trees[i] : nullptr;
        case R_OBJECT: return in(r.objects) ? const_cast<OBJECT*>(&r.objects[i]) : nullptr;
        case R_TEDINFO: return in(r.tedinfos) ? const_cast<TEDINFO*>(&r.tedinfos[i]) : nullptr;
        case R_ICONBLK: return in(r.iconblks) ? const_cast<ICONBLK*>(&r.iconblks[i]) : nullptr;
        case R_BITBLK: return in(r.bitblks) ? const_cast<BITBLK*>(&r.bitblks[i]) : nullptr;
        case R_STRING: return in(r.free_strings) ? r.free_strings[i] : nullptr;
        case R_IMAGEDATA: return in(r.free_images) ? r.free_images[i] : nullptr;
        case R_OBSPEC:
            return in(r.objects) ? const_cast<intptr_t*>(&r.objects[i].ob_spec) : nullptr;
        case 8: return in(r.tedinfos) ? const_cast<char**>(&r.tedinfos[i].te_ptext) : nullptr;
        case 9: return in(r.tedinfos) ? const_cast<char**>(&r.tedinfos[i].te_ptmplt) : nullptr;
        case 10: return in(r.tedinfos) ? const_cast<char**>(&r.tedinfos[i].te_pvalid) : nullptr;
        case 11: return in(r.iconblks) ? const_cast<int16_t**>(&r.iconblks[i].ib_pmask) : nullptr;
        case 12: return in(r.iconblks) ? const_cast<int16_t**>(&r.iconblks[i].ib_pdata) : nullptr;
        case 13: return in(r.iconblks) ? const_cast<char**>(&r.iconblks[i].ib_ptext) : nullptr;
        case 14: return in(r.bitblks) ? const_cast<int16_t**>(&r.bitblks[i].bi_pdata) : nullptr;
        case R_FRSTR: return in(r.free_strings) ? const_cast<char**>(&r.free_strings[i]) : nullptr;
        case R_FRIMG: return in(r.free_images) ? const_cast<BITBLK**>(&r.free_images[i]) : nullptr;
        default: return nullptr;
    }
}

}  // namespace

int16_t resource_load(std::span<const uint8_t> bytes, const std::string& label) {
    LoaderState& s = state();
    std::string why;
    std::optional<rsc::ParsedFile> parsed = rsc::parse_resource(bytes, why);
    if (!parsed) {
        s.error = shown_path(label) + ": not a sound resource file: " + why;
        return 0;
    }
    // Replace only now: a refused file leaves the loaded one (and the
    // pointers the application holds into it) as they were.
    s.loaded = rsc::build_resource(*parsed, bytes, current_metrics());
    s.error.clear();
    return 1;
}

const std::string& resource_error() { return state().error; }

const rsc::Resource* loaded_resource() { return state().loaded.get(); }

}  // namespace host::aes

namespace host {

void resource_init(const Config& config) {
    aes::LoaderState& s = aes::state();
    s.dir = config.resource_dir;
    if (config.width > 0 && config.height > 0 && config.width <= 32767 && config.height <= 32767) {
        s.screen_w = static_cast<int16_t>(config.width);
        s.screen_h = static_cast<int16_t>(config.height);
    }
}

void resource_shutdown() { aes::state().loaded.reset(); }

}  // namespace host

using host::aes::state;

int16_t rsrc_load(const char* name) {
    if (host::trace_on()) host::trace_text("rsrc_load", {}, name ? name : "");
    if (!name || !*name) {
        state().error = "no resource file named";
        return 0;
    }
    std::string path = host::aes::find_file(name);
    std::vector<uint8_t> bytes;
    int16_t ok = 0;
    if (host::aes::read_file(path, bytes, state().error))
        ok = host::aes::resource_load(bytes, path);
    if (!ok) std::fprintf(stderr, "vexa: %s\n", state().error.c_str());
    return ok;
}

int16_t rsrc_free() {
    if (host::trace_on()) host::trace_call("rsrc_free");
    bool had = state().loaded != nullptr;
    state().loaded.reset();
    return had ? 1 : 0;
}

int16_t rsrc_gaddr(int16_t type, int16_t index, void* address) {
    if (host::trace_on()) host::trace_call("rsrc_gaddr", {type, index});
    if (!address) return 0;
    void* found = nullptr;
    if (state().loaded && index >= 0)
        found = host::aes::field_address(*state().loaded, type, static_cast<std::size_t>(index));
    // A failed fetch leaves a null pointer rather than whatever was there.
    *static_cast<void**>(address) = found;
    return found ? 1 : 0;
}

int16_t rsrc_obfix(OBJECT* tree, int16_t object) {
    if (host::trace_on()) host::trace_call("rsrc_obfix", {object});
    if (!tree || object < 0) return 0;
    host::aes::rsc::fix_object(tree[object], host::aes::current_metrics());
    return 1;
}
