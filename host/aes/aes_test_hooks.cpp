// Built into the tests' hook library only, never into the vexa binary.
#include "host/aes/resource.h"

namespace host::aes {

int16_t resource_load_bytes(std::span<const uint8_t> bytes) {
    return resource_load(bytes, "resource");
}

}  // namespace host::aes
