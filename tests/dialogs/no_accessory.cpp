// The shape checks run on the host's loader without the accessory started;
// the AES's quit path still needs the accessory's second entry point.
#include "gem/accessory.h"

void app_shutdown() {}
