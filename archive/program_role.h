// The part a copy of the installer's program plays. The program carries a
// resource (RCDATA "KVLROLE", 16 bytes) that says it installs; the copy left
// in an install folder as the uninstaller has it rewritten to say that it only
// uninstalls. The mark lies inside the image, so a signature over the copy
// covers it: a vendor-signed uninstaller cannot be made to install anything
// without breaking its signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive {

enum class ProgramRole { Installer, Uninstaller };

inline constexpr std::size_t kProgramRoleSize = 16;
inline constexpr const char* kProgramRoleResource = "KVLROLE";

// The program's role: Uninstaller only when its role resource carries the
// uninstaller's mark; a program without the resource installs, as every
// build did before the mark existed.
ProgramRole ReadProgramRole(const std::vector<std::uint8_t>& program);

// Rewrites the role resource in place to the uninstaller's mark. Throws
// std::invalid_argument, leaving the program alone, when it is no program or
// has no role resource to rewrite.
void MarkAsUninstaller(std::vector<std::uint8_t>& program);

}  // namespace archive
