// Text copied from the input into the view page (the formula, whose term braces may hold any bytes,
// and the names of files and shapes): escaped for each place it goes, so that nothing in it can end
// an element, an attribute or a script, and made valid UTF-8 on the way.
#ifndef VEXA_VIEW_HTML_TEXT_H_
#define VEXA_VIEW_HTML_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

/// Appends `text` for HTML element content or a quoted attribute value: `&`, `<`, `>`, `"` and `'`
/// become character references; control characters (but tab and line feed) and bytes that are not
/// UTF-8 become U+FFFD.
void append_html_text(std::string& out, std::string_view text);

/// Appends `text` as a JSON string literal, quotes included, that stays inert inside a <script>
/// element: `<`, `>` and `&` are written as \u escapes (so no `</script>` or `<!--` can appear),
/// control characters as \u escapes, U+2028 and U+2029 escaped, and bytes that are not UTF-8 as
/// \ufffd.
void append_json_string(std::string& out, std::string_view text);

/// The first `max_code_points` characters of `text`, with "…" appended when it was cut; bytes that
/// are not UTF-8 count as one character each.
std::string cut_text(std::string_view text, size_t max_code_points);

/// Where a piece of `text` that starts at `from` may end, at most `max_bytes` later: never inside a
/// UTF-8 sequence, so that escaping a text piece by piece gives what escaping it whole gives.
size_t text_piece_end(std::string_view text, size_t from, size_t max_bytes);

#endif  // VEXA_VIEW_HTML_TEXT_H_
