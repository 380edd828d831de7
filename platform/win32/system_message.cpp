/*
 * Looks up the system's text for an error code, with a numbered fallback.
 */
#include "platform/win32/system_message.h"

#include "platform/win32/windows_api.h"

namespace platform {

std::string SystemMessage(std::uint32_t error_code) {
  char buffer[512] = {};
  // Some system texts contain inserts such as %1; IGNORE_INSERTS leaves them unexpanded, since no
  // arguments are passed.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error_code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Error " + std::to_string(error_code) + ".";
  return text;
}

}  // namespace platform
