// The host's resource loader: where rsrc_load looks, and what tests need.
//
// rsrc_load (gem/aes.h) reads a resource file whole, checks it completely
// (host/aes/resource_file.h) and only then replaces the loaded one; a file
// that is missing, truncated or damaged is refused and the previous resource
// stays loaded. The file is looked for in Config::resource_dir when set, else
// beside the executable and then in ../share/vexa/ relative to it (where an
// installed vexa keeps it).
//
//   resource_init       take the folder to look in from the Config
//   resource_shutdown   free the loaded resource
//   resource_load       load bytes already read (label names them in errors)
//   resource_load_bytes rsrc_load from bytes in memory (the tests' hook
//                       library, aes_test_hooks.cpp, not in the vexa binary)
//   resource_error      why the last load was refused (empty after a success)
//   loaded_resource     the loaded resource, or null
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/aes/resource_file.h"
#include "host/host.h"

namespace host {

void resource_init(const Config& config);
void resource_shutdown();

}  // namespace host

namespace host::aes {

int16_t resource_load(std::span<const uint8_t> bytes, const std::string& label);
int16_t resource_load_bytes(std::span<const uint8_t> bytes);
const std::string& resource_error();
const rsc::Resource* loaded_resource();

}  // namespace host::aes
