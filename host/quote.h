// Text the user gave, made fit to show in a message.
//
// A path or word from the command line, a file or a script may hold any
// bytes: control bytes would act on the terminal that shows the message and
// a path of a megabyte would bury it. Every message that echoes such a text
// goes through one of these.
//
//   quoted      at most max characters of a text, then "...", control bytes
//               escaped (\x1B), between quote characters (none when quote is 0)
//   shown_path  a path as messages show it: unquoted, escaped, cut long after
//               any real path ends
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

constexpr std::size_t kQuotedMax = 40;
constexpr std::size_t kShownPathMax = 256;

std::string quoted(std::string_view text, char quote = '\'', std::size_t max = kQuotedMax);
std::string shown_path(std::string_view path);

}  // namespace host
