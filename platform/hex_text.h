// Numbers and bytes as hex digits, written and read in one place for every
// text that holds them: escaped fields, checksums, digests, journal checks,
// registry key names and .reg byte lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class HexLetters { Lower, Upper };

// The digit of value (0 to 15): '0'..'9', then 'a'..'f' or 'A'..'F'.
inline char HexDigit(unsigned value, HexLetters letters) {
  const char* digits = letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return digits[value & 0xFu];
}

// Two digits for the byte, the high one first.
inline void AppendHexByte(std::string& out, std::uint8_t byte, HexLetters letters) {
  out += HexDigit(byte >> 4, letters);
  out += HexDigit(byte, letters);
}

// Eight digits, the most significant first: 0x1A2B -> "00001a2b".
inline std::string HexDigits32(std::uint32_t value, HexLetters letters) {
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) text += HexDigit(value >> shift, letters);
  return text;
}

// The value of a hex digit, or -1 for any other character; `only` names the
// one letter case taken, where just one is.
inline int HexDigitValue(char c, std::optional<HexLetters> only = std::nullopt) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f' && only != HexLetters::Upper) return c - 'a' + 10;
  if (c >= 'A' && c <= 'F' && only != HexLetters::Lower) return c - 'A' + 10;
  return -1;
}

}  // namespace platform
