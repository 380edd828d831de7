/*
 * Makes foreign text fit for a message by limiting its length and spelling out control bytes.
 */
#include "archive/message_text.h"

#include "platform/hex_text.h"

namespace archive {

std::string ShownText(std::string_view text) {
  const std::string_view shown = text.substr(0, kShownTextMax);
  std::string out;
  out.reserve(shown.size() + 16);
  for (const char c : shown) {
    // Where char is signed, bytes from 128 up would be negative and pass as control bytes without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += "\\x";
      platform::AppendHexByte(out, byte, platform::HexLetters::Lower);
    } else {
      out += c;
    }
  }
  if (shown.size() < text.size()) {
    out += "... (" + std::to_string(text.size()) + " bytes in all)";
  }
  return out;
}

std::string QuoteForMessage(std::string_view text) { return "\"" + ShownText(text) + "\""; }

}  // namespace archive
