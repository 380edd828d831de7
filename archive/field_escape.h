// The escaping of the installer's own tab-separated text files (inst.rec,
// inst.jnl): a field may hold any byte, and written out it holds no TAB, CR,
// LF or other control byte, so that lines and fields split without ambiguity.
// '%', the bytes below 32 and 127 are written as '%' and two upper-case hex
// digits; every other byte as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archive {

std::string EscapeField(std::string_view field);
// The field's bytes again; nullopt for a '%' not followed by two upper-case
// hex digits.
std::optional<std::string> UnescapeField(std::string_view field);

}  // namespace archive
