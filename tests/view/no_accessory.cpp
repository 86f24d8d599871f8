// These tests drive the view directly, without the accessory's start-up:
// the AES's quit path still needs the accessory's second entry point, and
// there is nothing to stop.
#include "gem/accessory.h"

void app_shutdown() {}
