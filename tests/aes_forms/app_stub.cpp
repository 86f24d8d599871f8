// The accessory entry the AES calls when the host quits; these tests run no
// accessory, so there is nothing to put in order.
#include "gem/accessory.h"

void app_shutdown() {}
