// Texts shown on a terminal (standard error): bytes that a terminal would act on instead of showing
// are written as escapes, and a long line is cut.
#ifndef VEXA_UTIL_TERMINAL_TEXT_H_
#define VEXA_UTIL_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

/// Longest line shown, in characters (an escape counts as the characters it is written with), and
/// how many of them a cut line keeps from its end.
constexpr size_t kMaxTerminalLine = 200;
constexpr size_t kTerminalLineTail = 50;

/// `text` with every byte that is not printable ASCII or part of a printable UTF-8 character (control
/// bytes, DEL, the C1 controls, malformed UTF-8) written as \xHH. A NUL is escaped like the rest
/// and does not end the text.
std::string escape_for_terminal(std::string_view text);

/// escape_for_terminal(text) when it takes at most kMaxTerminalLine characters; otherwise cut in the
/// middle to that many: its start, "...", its last kTerminalLineTail characters, and then
/// " (N bytes in all)", N the length of `text`. No character or escape is cut in half.
std::string terminal_line(std::string_view text);

#endif  // VEXA_UTIL_TERMINAL_TEXT_H_
