// The fuzz target runs the program's checks and dialogs, not the accessory
// itself; the AES's quit path still needs the accessory's second entry point.
#include "gem/accessory.h"

void app_shutdown() {}
