/*
 * Sets up a headless, traced host with both ports looped back, once per program.
 */
#include "tests/support/host_fixture.h"

#include <cstdlib>

namespace vexa_test {

host::Config headless_config() {
    host::Config c;
    c.headless = true;
    c.trace = true;
    c.com[0] = {host::PortSpec::Kind::Loopback, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    return c;
}

// The first call's config stays in force; later ones are ignored. Shutdown runs at normal exit.
void start_headless_host(const host::Config& config) {
    static bool started = false;
    if (started) return;
    started = true;
    host::host_init(config);
    std::atexit([] { host::host_shutdown(); });
}

}  // namespace vexa_test
