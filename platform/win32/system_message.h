// The system's text for a Win32 error code, for the messages of FileError and
// RegistryError. Windows-only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// FormatMessageA's text without its line end ("Access is denied."), or
// "Error <code>." when the system has no text for the code.
std::string SystemMessage(std::uint32_t error_code);

}  // namespace platform
