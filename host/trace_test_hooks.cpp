// Built into the tests' hook library only, never into the vexa binary: the
// tests' reading of the call record.
#include "host/trace.h"

namespace host {

const std::vector<std::string>& trace_lines() { return trace_memory(); }

void trace_clear() { trace_memory().clear(); }

std::size_t trace_count(std::string_view name) {
    std::size_t n = 0;
    for (const std::string& line : trace_memory()) {
        if (line.size() >= name.size() && line.compare(0, name.size(), name) == 0 &&
            (line.size() == name.size() || line[name.size()] == ' '))
            ++n;
    }
    return n;
}

}  // namespace host
