// How a message shows text that comes from a data file, a manifest or a
// registry file: such text may be huge and may hold any byte, and a message
// goes to a terminal or a message box whole. Every message that quotes a line
// or a field goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace archive {

// The most characters of quoted text a message shows.
inline constexpr std::size_t kShownTextMax = 200;

// The text with every control byte (below 32, and 127) written as \xNN, cut
// after kShownTextMax characters of it, a cut text ending in
// "... (N bytes in all)". Only as much of the text is read as is shown.
std::string ShownText(std::string_view text);

// ShownText between double quotes.
std::string QuoteForMessage(std::string_view text);

}  // namespace archive
