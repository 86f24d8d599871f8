// The accessory started once per test program, on the headless host:
// app_init loads VEXA.RSC, opens the workstation and shows the menu bar.
#pragma once

namespace vexa_test {

// Brings up the host and runs app_init once; later calls do nothing.
void start_app();

}  // namespace vexa_test
