// INI text read as Windows' profile-string reader reads a settings file: the
// in-process environment reads files so, and the installer reads the settings
// that a setup program carries in its payload so.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Finds a value in INI text as the profile-string reader does: the first
// section and the first key of the name, compared without regard to ASCII
// letter case; blanks around names and values and one pair of enclosing quotes
// are dropped; lines that begin with ";" are comments. Empty when not found.
std::string FindProfileValue(const std::string& ini_text, const std::string& section,
                             const std::string& key);

// At most this many characters of a value are returned (a 2048-byte buffer).
inline constexpr std::size_t kProfileValueLimit = 2047;

}  // namespace platform
