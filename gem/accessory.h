// The two entry points a desk accessory gives the host.
//
//   app_main      runs the accessory; returns only when its start-up failed
//   app_shutdown  called once at an event wait when the host is quitting
//                 (window closed, SIGTERM, SIGHUP, end of a script), so the
//                 accessory can put its files in order; the host exits after it
#pragma once

void app_main();
void app_shutdown();
