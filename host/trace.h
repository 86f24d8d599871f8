// Recording of the GEM, BIOS and DOS calls the host serves.
//
// Off by default. When on, every served call appends one line
// "name arg1 arg2 ..." (texts quoted, C-style escapes) to an in-memory log
// and, when a file was given, to that file. Tests read the log to check what
// really happened ("one vro_cpyfm, one vr_recfl, one v_gtext").
//
//   trace_start      turn recording on (optionally also into a file)
//   trace_error      why the file could not be opened or written
//   trace_stop       turn it off and close the file
//   trace_on         whether recording is on (cheap; check before formatting)
//   trace_call       record a call with integer arguments
//   trace_text       record a call with integer arguments and a text
//   trace_memory     the in-memory record itself
//
// The tests' hook library (trace_test_hooks.cpp, not in the vexa binary)
// reads and resets the record for the tests:
//
//   trace_lines      the lines recorded so far
//   trace_clear      forget them
//   trace_count      how many recorded lines are calls of name
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// false when the file cannot be opened or written (trace_error says why);
// recording in memory is on all the same. With a file, in_memory false keeps
// the lines in the file only.
bool trace_start(const std::string& file = {}, bool in_memory = true);
const std::string& trace_error();
void trace_stop();
bool trace_on();

void trace_call(std::string_view name, std::initializer_list<int64_t> args = {});
void trace_text(std::string_view name, std::initializer_list<int64_t> args, std::string_view text);

// The in-memory record, oldest line first.
std::vector<std::string>& trace_memory();

// The tests' hook library only.
const std::vector<std::string>& trace_lines();
void trace_clear();
std::size_t trace_count(std::string_view name);

}  // namespace host
