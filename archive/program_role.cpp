#include "archive/program_role.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "archive/pe_file.h"

namespace archive {
namespace {

constexpr char kUninstallerMark[kProgramRoleSize + 1] = "kvl role: uninst";

// Where the role resource's bytes lie, when the program has one.
std::optional<std::size_t> RoleOffset(const std::vector<std::uint8_t>& program) {
  const auto layout = ReadPeLayout(program.data(), program.size());
  if (!layout) return std::nullopt;
  const auto resource = FindPeResource(program, *layout, kResourceTypeRcData, kProgramRoleResource);
  if (!resource || resource->size < kProgramRoleSize) return std::nullopt;
  return resource->data_offset;
}

}  // namespace

ProgramRole ReadProgramRole(const std::vector<std::uint8_t>& program) {
  const auto offset = RoleOffset(program);
  if (!offset) return ProgramRole::Installer;
  const auto mark = program.begin() + static_cast<std::ptrdiff_t>(*offset);
  return std::equal(mark, mark + kProgramRoleSize, kUninstallerMark) ? ProgramRole::Uninstaller
                                                                     : ProgramRole::Installer;
}

void MarkAsUninstaller(std::vector<std::uint8_t>& program) {
  const auto offset = RoleOffset(program);
  if (!offset) throw std::invalid_argument("the program has no role resource to mark");
  const auto mark = program.begin() + static_cast<std::ptrdiff_t>(*offset);
  const std::vector<std::uint8_t> before(mark, mark + kProgramRoleSize);
  std::copy(kUninstallerMark, kUninstallerMark + kProgramRoleSize, mark);
  // In a malformed file the resource's bytes may lie over the tables that
  // locate it: a mark that does not read back is no mark.
  if (ReadProgramRole(program) != ProgramRole::Uninstaller) {
    std::copy(before.begin(), before.end(), program.begin() + static_cast<std::ptrdiff_t>(*offset));
    throw std::invalid_argument("the program's role resource lies over its own tables");
  }
}

}  // namespace archive
