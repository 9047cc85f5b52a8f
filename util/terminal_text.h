// Texts shown on a terminal (standard error): bytes that a terminal would act on instead of showing
// are written as escapes, and a long line is cut.
#ifndef VEXA_UTIL_TERMINAL_TEXT_H_
#define VEXA_UTIL_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

/// Longest text from an input (a word, a line, a file name) that a message shows, in characters (an
/// escape counts as the characters it is written with), and how many of them a cut one keeps from its
/// end. The tool's own words around it are not counted.
constexpr size_t kMaxShownInput = 200;
constexpr size_t kShownInputTail = 50;
/// Longest line written to standard error: room for the tool's own words and a few shown inputs.
constexpr size_t kMaxTerminalLine = 1000;

/// `text` with every byte that is not printable ASCII or part of a printable UTF-8 character (control
/// bytes, DEL, the C1 controls, malformed UTF-8) written as \xHH. A NUL is escaped like the rest
/// and does not end the text. The result holds only printable characters, so escaping it again
/// changes nothing.
std::string escape_for_terminal(std::string_view text);

/// A text from an input as a message quotes it: escape_for_terminal(text) when it takes at most
/// kMaxShownInput characters; otherwise cut in the middle to that many (its start, "...", its last
/// kShownInputTail characters) and followed by " (N bytes in all)", N the length of `text`. No
/// character or escape is cut in half.
std::string shown_input(std::string_view text);

/// A whole line for standard error: escaped, and cut in the middle like shown_input when it takes more
/// than kMaxTerminalLine characters.
std::string terminal_line(std::string_view text);

#endif  // VEXA_UTIL_TERMINAL_TEXT_H_
