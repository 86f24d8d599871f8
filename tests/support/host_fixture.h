// A headless host for tests: the real VDI, AES, BIOS and DOS, no window.
//
//   start_headless_host  bring the host up once per test program (later calls
//                        do nothing); recording of calls is on
//   headless_config      the Config it uses, for tests that want to change it
#pragma once

#include "host/host.h"

namespace vexa_test {

host::Config headless_config();
void start_headless_host(const host::Config& config = headless_config());

}  // namespace vexa_test
