// A port given as "auto": the one USB serial adapter plugged in.
//
// The system names every USB serial adapter in /dev/serial/by-id, and the
// folder is there only while one is. "auto" takes its one entry; with none
// or several it waits, watching the folder, until there is exactly one.
//
//   by_id_folder   the folder looked in: /dev/serial/by-id, or for tests the
//                  folder in VEXA_TEST_BY_ID_DIR
//   adapters_in    the entries of a folder that lead to a device, sorted
//   pick_adapter   the one adapter's path, told on standard error; "" and
//                  why not in problem when there is none or several
#pragma once

#include <string>
#include <vector>

#include "host/bios/problems.h"

namespace host::bios {

std::string by_id_folder();
std::vector<std::string> adapters_in(const std::string& folder);
std::string pick_adapter(const std::string& port, Problem& problem);

}  // namespace host::bios
