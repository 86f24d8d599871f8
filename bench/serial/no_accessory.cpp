// The benchmark runs the host's serial ports without an accessory; the
// AES's quit path still needs the accessory's second entry point.
#include "gem/accessory.h"

void app_shutdown() {}
