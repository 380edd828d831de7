/*
 * Reduces a path to its level names in one pass from left to right, using the result list as a
 * stack that ".." pops.
 */
#include "platform/path_levels.h"

namespace platform {

std::string_view StoredLevelName(std::string_view level) {
  std::size_t end = level.size();
  while (end > 0 && (level[end - 1] == '.' || level[end - 1] == ' ')) --end;
  return level.substr(0, end);
}

CanonicalLevels CanonicalLevelsOf(std::string_view text) {
  CanonicalLevels result;
  std::vector<std::string>& levels = result.levels;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view level = text.substr(start, end - start);
    start = end + 1;
    if (level.empty() || level == ".") continue;
    if (level == "..") {
      // A ".." that was kept is not popped by the next one: "a\..\..\..\b" gives "..", ".." and
      // "b".
      if (!levels.empty() && levels.back() != "..") {
        levels.pop_back();
      } else {
        result.climbs_above_start = true;
        levels.emplace_back(level);
      }
      continue;
    }
    const std::string_view name = StoredLevelName(level);
    if (name.empty()) result.has_nameless_level = true;
    // A name that trims to nothing, such as "...", is kept as written instead of becoming an empty
    // level.
    levels.emplace_back(name.empty() ? level : name);
  }
  return result;
}

}  // namespace platform
