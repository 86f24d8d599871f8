// For tests that run the host or parts of the program without starting the
// accessory: the AES's quit path still calls the accessory's second entry
// point, and there is nothing to put in order.
#include "gem/accessory.h"

void app_shutdown() {}
