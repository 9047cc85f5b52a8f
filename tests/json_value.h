// A small JSON reader and writer for the test support: enough to speak the DevTools protocol and
// to read what the view page reports.
#ifndef VEXA_TESTS_JSON_VALUE_H_
#define VEXA_TESTS_JSON_VALUE_H_

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexa_test {

/// One JSON value; a missing member or index reads as null.
class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Json() = default;
  // Reads one value and then requires the end of the text, so trailing characters are an error.
  // Any failure returns null; pass ok to tell that from a text that is itself null.
  static Json parse(std::string_view text, bool* ok = nullptr) {
    Reader r{text, 0, true};
    Json value = r.value();
    r.space();
    if (r.at != text.size()) r.good = false;
    if (ok != nullptr) *ok = r.good;
    return r.good ? value : Json();
  }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  // Like the other readers, gives a default for a value of another kind instead of failing.
  bool boolean() const { return kind_ == Kind::kBool ? bool_ : false; }
  double number() const { return kind_ == Kind::kNumber ? number_ : 0; }
  // Rounds to the nearest integer, halves away from zero: 2.5 gives 3.
  int64_t integer() const { return static_cast<int64_t>(std::llround(number())); }
  const std::string& string() const { static const std::string empty; return kind_ == Kind::kString ? string_ : empty; }
  // Counts elements or members; a string has size 0 here, whatever its length.
  size_t size() const { return kind_ == Kind::kArray ? array_.size() : kind_ == Kind::kObject ? object_.size() : 0; }
  // A miss returns the shared null, which can be indexed again, so a chain of lookups needs no
  // check at each step.
  const Json& operator[](size_t i) const { return kind_ == Kind::kArray && i < array_.size() ? array_[i] : null_value(); }
  const Json& operator[](const std::string& key) const {
    if (kind_ != Kind::kObject) return null_value();
    // find, unlike the map's own operator[], adds no member on a miss and works on a const object.
    auto it = object_.find(key);
    return it == object_.end() ? null_value() : it->second;
  }
  // Tells a member that holds null from one that is absent, which operator[] cannot.
  bool has(const std::string& key) const { return kind_ == Kind::kObject && object_.count(key) > 0; }
  const std::vector<Json>& items() const { return array_; }

  /// `text` as a JSON string literal.
  static std::string quote(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so that bytes of 0x80 and up do not turn negative and pass for control characters;
    // UTF-8 is copied unchanged.
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  }

 private:
  static const Json& null_value() {
    static const Json null;
    return null;
  }

  // A recursive-descent reader over the text. at moves past whatever has been consumed, and good,
  // once false, stays false, so parse can judge the whole text by it at the end.
  struct Reader {
    std::string_view text;
    size_t at;
    bool good;

    void space() {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
    }
    // Skips blanks first, then consumes c only if it comes next; otherwise the character stays for
    // the caller to try something else.
    bool take(char c) {
      space();
      if (at < text.size() && text[at] == c) {
        ++at;
        return true;
      }
      return false;
    }
    Json fail() {
      good = false;
      return Json();
    }
    Json value() {
      space();
      if (!good || at >= text.size()) return fail();
      Json v;
      const char c = text[at];
      if (c == '{') {
        ++at;
        v.kind_ = Kind::kObject;
        // The empty object is settled before the loop, which insists on a key; a trailing comma
        // therefore fails, since value() finds no value at the closing brace.
        if (take('}')) return v;
        do {
          space();
          Json key = value();
          if (key.kind_ != Kind::kString || !take(':')) return fail();
          // A repeated key overwrites the earlier member, so the last one counts.
          v.object_[key.string_] = value();
        } while (good && take(','));
        return take('}') ? v : fail();
      }
      if (c == '[') {
        ++at;
        v.kind_ = Kind::kArray;
        if (take(']')) return v;
        // A failed element still gets appended, but good is then false, which ends the loop and
        // makes parse drop the whole result.
        do v.array_.push_back(value());
        while (good && take(','));
        return take(']') ? v : fail();
      }
      if (c == '"') return string_value();
      // substr stops at the end of the text, so a short remainder just compares unequal.
      if (text.substr(at, 4) == "true") return at += 4, v.kind_ = Kind::kBool, v.bool_ = true, v;
      if (text.substr(at, 5) == "false") return at += 5, v.kind_ = Kind::kBool, v;
      if (text.substr(at, 4) == "null") return at += 4, v;
      // Takes the longest run of number characters and lets strtod convert it: "-1.5e3," gives
      // -1500 and leaves at on the comma.
      size_t end = at;
      while (end < text.size() && std::string_view("+-0123456789.eE").find(text[end]) != std::string_view::npos) ++end;
      if (end == at) return fail();
      v.kind_ = Kind::kNumber;
      // strtod needs a terminated string, which a string_view does not promise, hence the copy.
      v.number_ = std::strtod(std::string(text.substr(at, end - at)).c_str(), nullptr);
      at = end;
      return v;
    }
    static void put_utf8(std::string& out, uint32_t cp) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 63));
      } else if (cp < 0x10000) {
        // Four bits, then six and six: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 63));
        out += static_cast<char>(0x80 | (cp & 63));
      } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 63));
        out += static_cast<char>(0x80 | (cp >> 6 & 63));
        out += static_cast<char>(0x80 | (cp & 63));
      }
    }
    uint32_t hex4() {
      if (at + 4 > text.size()) return good = false, 0;
      uint32_t u = static_cast<uint32_t>(std::strtoul(std::string(text.substr(at, 4)).c_str(), nullptr, 16));
      at += 4;
      return u;
    }
    Json string_value() {
      Json v;
      v.kind_ = Kind::kString;
      // Steps over the opening quote that value() has already seen.
      ++at;
      while (at < text.size() && text[at] != '"') {
        char c = text[at++];
        if (c != '\\') {
          v.string_ += c;
          continue;
        }
        if (at >= text.size()) return fail();
        c = text[at++];
        switch (c) {
          case 'n': v.string_ += '\n'; break;
          case 't': v.string_ += '\t'; break;
          case 'r': v.string_ += '\r'; break;
          case 'b': v.string_ += '\b'; break;
          case 'f': v.string_ += '\f'; break;
          case 'u': {
            uint32_t cp = hex4();
            // Code points above 0xFFFF arrive as two escapes, each carrying ten bits: D83D and
            // DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (cp >= 0xD800 && cp < 0xDC00 && text.substr(at, 2) == "\\u") {
              at += 2;
              uint32_t low = hex4();
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            put_utf8(v.string_, cp);
            break;
          }
          // Any other escaped character stands for itself, which covers the quote, the backslash
          // and the slash.
          default: v.string_ += c;
        }
      }
      // The text ran out before the closing quote.
      if (at >= text.size()) return fail();
      ++at;
      return v;
    }
  };

  // Selects which of the fields below holds the value; the others keep their defaults.
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Json> array_;
  // Members are kept sorted by key, not in the order of the text.
  std::map<std::string, Json> object_;
};

}  // namespace vexa_test

#endif  // VEXA_TESTS_JSON_VALUE_H_
