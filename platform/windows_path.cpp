/*
 * Takes path text apart at its backslashes and joins it again in one spelling, working on
 * characters alone without asking the file system. RootOf settles what kind of root leads the
 * text, and level-by-level work on a rooted path begins at the size it reports. CanonicalDirectory
 * is the longest chain: slashes are turned, the path is made absolute, its root is split off,
 * CanonicalLevelsOf resolves the rest, and the pieces are joined. UncreatableReason checks the
 * levels as written and stops at its first objection. No state is kept between calls.
 */
#include "platform/windows_path.h"

#include <algorithm>

namespace platform {

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  // A char argument picks the one-character overload from the header, so this is no recursion.
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

std::string UpperAscii(std::string_view text) {
  std::string raised(text);
  for (char& c : raised) c = UpperAscii(c);
  return raised;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Equal sizes are settled first, so the loop may index b by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string WithoutTrailingBackslash(std::string path) {
  const std::size_t size = path.size();
  // The size test comes first because path[size - 2] needs two characters; it also leaves a lone
  // "\" as it is. "D:\" is kept by the ':' test.
  if (size >= 2 && path[size - 1] == '\\' && path[size - 2] != ':' && path[size - 2] != '\\') {
    path.pop_back();
  }
  return path;
}

std::string DirectoryPart(std::string_view path) {
  const std::size_t name_start = NameStart(path);
  if (name_start == 0) return {};
  std::string part(path.substr(0, name_start));
  const std::size_t n = part.size();
  // For "C:\x.txt" the part is "C:\" and the ':' keeps its backslash. For "\x.txt" the part is "\"
  // alone: n is 1, there is nothing before it to look at, and the result is "".
  if (part[n - 1] == '\\' && !(n >= 2 && (part[n - 2] == ':' || part[n - 2] == '\\'))) {
    part.pop_back();
  }
  return part;
}

namespace {

// "\\server\share": the server and the share must each name something.
std::optional<PathRoot> ShareRootOf(std::string_view path) {
  const std::size_t server_end = path.find('\\', 2);
  if (server_end == std::string_view::npos) return std::nullopt;
  std::size_t share_end = path.find('\\', server_end + 1);
  // Has to be worked out before the next line replaces npos. It counts characters of the path as
  // written and can differ from the length of `text`: "\\srv. \data" gives size 12 but the 11
  // characters "\\srv\data\".
  const std::size_t size = share_end == std::string_view::npos ? path.size() : share_end + 1;
  if (share_end == std::string_view::npos) share_end = path.size();
  const std::string_view server = StoredLevelName(path.substr(2, server_end - 2));
  const std::string_view share =
      StoredLevelName(path.substr(server_end + 1, share_end - server_end - 1));
  if (server.empty() || share.empty()) return std::nullopt;
  std::string text = "\\\\";
  text.append(server).append("\\").append(share).append("\\");
  return PathRoot{PathRoot::Kind::Share, std::move(text), size};
}

}  // namespace

std::optional<PathRoot> RootOf(std::string_view path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    return PathRoot{PathRoot::Kind::Drive, std::string(path.substr(0, 3)), 3};
  }
  // Two backslashes are tested before one, and the answer of ShareRootOf is final: "\\server"
  // yields nullopt and does not fall through to a current-drive root.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return ShareRootOf(path);
  if (!path.empty() && path[0] == '\\') return PathRoot{PathRoot::Kind::CurrentDrive, "\\", 1};
  return std::nullopt;
}

std::vector<std::string> BackslashPrefixes(std::string_view path) {
  std::vector<std::string> prefixes;
  std::size_t from = 0;
  // Only a share needs its root handled apart, since its inner backslashes would give "\", "\\"
  // and "\\server\". For a drive the search from 0 finds "D:\" by itself. The prefixes are cut
  // from the path as written, not from the root's normalised text.
  if (const std::optional<PathRoot> root = RootOf(path);
      root && root->kind == PathRoot::Kind::Share) {
    prefixes.emplace_back(path.substr(0, root->size));
    from = root->size;
  }
  for (std::size_t slash = path.find('\\', from); slash != std::string_view::npos;
       slash = path.find('\\', slash + 1)) {
    if (slash + 1 == from) continue;  // the share's own closing backslash
    prefixes.emplace_back(path.substr(0, slash + 1));
  }
  return prefixes;
}

std::string_view StoredLevelName(std::string_view level) {
  std::size_t end = level.size();
  while (end > 0 && (level[end - 1] == '.' || level[end - 1] == ' ')) --end;
  return level.substr(0, end);
}

CanonicalLevels CanonicalLevelsOf(std::string_view text) {
  CanonicalLevels result;
  std::vector<std::string>& levels = result.levels;
  std::size_t start = 0;
  // `<=` lets a text that ends with a backslash yield one last empty level, which is skipped;
  // after the last level start is size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view level = text.substr(start, end - start);
    start = end + 1;
    if (level.empty() || level == ".") continue;
    // Tested before StoredLevelName, which would strip ".." to nothing. A ".." cannot cancel
    // another one: "a\..\..\b" drops "a", keeps the second ".." and gives "..", "b".
    if (level == "..") {
      if (!levels.empty() && levels.back() != "..") {
        levels.pop_back();
      } else {
        result.climbs_above_start = true;
        levels.emplace_back(level);
      }
      continue;
    }
    const std::string_view name = StoredLevelName(level);
    // The flag stays set even if a later ".." removes that level again.
    if (name.empty()) result.has_nameless_level = true;
    levels.emplace_back(name.empty() ? level : name);
  }
  return result;
}

std::string WithStoredLevelNames(std::string_view path) {
  const std::optional<PathRoot> root = RootOf(path);
  std::string result = root ? root->text : std::string();
  std::size_t start = root ? root->size : 0;
  while (start <= path.size()) {
    // Splits at both kinds of slash but copies the one it found, so the separators stay as
    // written. The root was taken by RootOf, which knows backslashes only: in "C:/x" the "C:" is
    // an ordinary level.
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view level = path.substr(start, end - start);
    const std::string_view name = StoredLevelName(level);
    result += level == "." || level == ".." || name.empty() ? level : name;
    if (end < path.size()) result += path[end];
    start = end + 1;
  }
  return result;
}

namespace {

std::string Slashed(std::string_view text) {
  std::string slashed(text);
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  return slashed;
}

// `path` made absolute against `current_dir` where it is not already: a
// share's path that lacks its server or name stays as it is.
std::string Absolute(const std::string& path, const std::string& current_dir) {
  const std::optional<PathRoot> own = RootOf(path);
  // rfind from position 0 is a prefix test; it catches the incomplete share for which RootOf gave
  // nullopt, before it could be appended to the current folder.
  if ((own && own->kind != PathRoot::Kind::CurrentDrive) || path.rfind("\\\\", 0) == 0) {
    return path;
  }
  const std::optional<PathRoot> current = RootOf(current_dir);
  // A current folder without a drive or share of its own cannot make anything absolute, so the
  // path goes back as it came. Past this line current_dir is not empty, which the look at its
  // first character below relies on.
  if (!current || current->kind == PathRoot::Kind::CurrentDrive) return path;
  if (own) return current->text + path.substr(1);  // "\x": the current drive's root
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    // "D:x" is relative to D:'s current folder, which is only known for the
    // current drive; on another drive it is taken from that drive's root.
    if (LowerAscii(path[0]) == LowerAscii(current_dir[0])) {
      // With "D:\KVL" current, "D:x" becomes "D:\KVL\x".
      return current_dir + "\\" + path.substr(2);
    }
    return path.substr(0, 2) + "\\" + path.substr(2);
  }
  // A current folder that already ends with a backslash gives a doubled one here;
  // CanonicalLevelsOf skips the empty level between them.
  return current_dir + "\\" + path;
}

}  // namespace

std::string CanonicalDirectory(std::string_view path, std::string_view current_dir) {
  const std::string absolute = Absolute(Slashed(path), Slashed(current_dir));
  std::optional<PathRoot> root = RootOf(absolute);
  // A lone leading backslash survives to here when current_dir gave no usable root. It names no
  // particular drive, so the text is handled as having no root.
  if (root && root->kind == PathRoot::Kind::CurrentDrive) root.reset();
  std::string result = root ? root->text : std::string();
  std::vector<std::string> levels =
      CanonicalLevelsOf(std::string_view(absolute).substr(root ? root->size : 0)).levels;
  // Nothing lies above a root: a ".." there stays at it, as Windows does.
  if (root) {
    // CanonicalLevelsOf leaves unresolved ".." levels in front only, so erasing up to the first
    // other level removes them all: "C:\..\a\b\..\c" has the levels "..", "a", "c" and ends as
    // "C:\a\c\".
    levels.erase(levels.begin(),
                 std::find_if(levels.begin(), levels.end(),
                              [](const std::string& level) { return level != ".."; }));
  }
  for (const std::string& level : levels) result += level + "\\";
  return result;
}

std::optional<std::string> ForbiddenCharacterReason(std::string_view level) {
  for (const char c : level) {
    // Where char is signed, a code-page letter such as 0xE9 is negative and would pass for a
    // control character without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) return "holds a control character";
    if (c == '/') return "holds a forward slash";
    if (c == ':') return "holds a colon after the drive";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return std::string("holds the character ") + c;
    }
  }
  return std::nullopt;
}

bool IsDeviceName(std::string_view level) {
  // Without a dot find gives npos and substr takes the whole level. Blanks are cut after the
  // extension, so "NUL .txt" is caught too.
  std::string base(level.substr(0, level.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = LowerAscii(base);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  // The size test keeps "com10" out and makes base[3] a valid index; '0' is outside the range, so
  // "com0" is an ordinary name.
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::optional<std::string> UncreatableReason(std::string_view path, PathRole role) {
  // A path of exactly 259 characters passes. The length goes first, which bounds the text that
  // later messages quote.
  if (path.size() > kMaxWindowsPath) {
    return "is " + std::to_string(path.size()) + " characters long, more than the " +
           std::to_string(kMaxWindowsPath) + " a Windows path may have";
  }
  const std::optional<PathRoot> root = RootOf(path);
  if (!root) return "is no full path with a drive";
  // A path with a root is not empty, so back() has a character to read.
  if (role == PathRole::File && path.back() == '\\') {
    return "ends with a backslash: it names no file";
  }
  std::size_t start = root->size;
  // A folder's closing backslash leaves start at the path's size, so no empty level is examined
  // after it.
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view level = path.substr(start, end - start);
    if (std::optional<std::string> reason = ForbiddenCharacterReason(level)) return reason;
    // The level holds no control character here and the path is short: it
    // is quoted whole.
    if (IsDeviceName(level)) return "names the device \"" + std::string(level) + "\", not a file";
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace platform
