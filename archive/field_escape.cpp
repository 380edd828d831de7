/*
 * Turns a field's bytes into text without control bytes and back in one pass from left to right,
 * escaping the escape sign itself so that the way back is unambiguous.
 */
#include "archive/field_escape.h"

#include "platform/hex_text.h"

namespace archive {

std::string EscapeField(std::string_view field) {
  std::string out;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == '%') {
      out += '%';
      platform::AppendHexByte(out, byte, platform::HexLetters::Upper);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> UnescapeField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: for "a%4", i is 1 and i + 2 equals the size 3, so it
    // is refused.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = platform::HexDigitValue(field[i + 1], platform::HexLetters::Upper);
    const int low = platform::HexDigitValue(field[i + 2], platform::HexLetters::Upper);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace archive
