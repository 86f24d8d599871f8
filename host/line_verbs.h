// The input script's verbs for a board on the bench: they act on the
// serial lines directly, beside the program.
//
//   expect "TEXT" [MS]    hold until TEXT has arrived on the talking port
//                         (host/bios/line_control.h) since the last expect,
//                         at most MS ms (default 10000); else the run ends
//                         with status 3, the line, the text and the last
//                         bytes received on standard error
//   send "TEXT"           put TEXT on the talking port through the BIOS
//   dtr PORT on|off       raise or drop a modem line; PORT 0 is COM1,
//   rts PORT on|off       1 is COM2
//   pulse PORT dtr|rts MS drop the line for MS ms, then raise it again
//   break PORT MS         hold a break for MS ms
// The waits (expect, pulse, break) hold the script while the program runs
// on. A line that has no modem lines (a pseudo-terminal) is told once and
// the script goes on; every action is a record in the line log.
//
//   line_verbs            the verbs by name
//   register_line_verbs   add them to the script language
//   finish_line_verbs     end a pulse or break a quit interrupted
//   unescape_line_text    TEXT's escapes: \r \n \t \\ and \xNN
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/display/display.h"

namespace host {

constexpr int kExpectDefaultMs = 10000;
// The most any of the waits may hold: an hour.
constexpr int kLineVerbMaxMs = 3600000;
// The exit status of a run whose expected text did not come.
constexpr int kExpectFailedStatus = 3;

std::vector<std::pair<std::string, ScriptVerb>> line_verbs();
void register_line_verbs();
void finish_line_verbs();
bool unescape_line_text(const std::string& in, std::string& out, std::string& error);

}  // namespace host
