#include "archive/message_text.h"

namespace archive {

std::string ShownText(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  const std::string_view shown = text.substr(0, kShownTextMax);
  std::string out;
  out.reserve(shown.size() + 16);
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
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
