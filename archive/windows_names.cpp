/*
 * Decides from the text of a path alone whether Windows could create it, without touching a disk.
 * UncreatableReason checks the length, finds where the segments begin, and passes them one by one
 * to SegmentReason, which consults IsDeviceName. The first reason found is returned.
 */
#include "archive/windows_names.h"

#include "archive/message_text.h"
#include "platform/path_text.h"

namespace archive {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the segments of a full path begin: behind "D:\", "\\server\share\" or
// the single backslash of a path on the current drive ("\bin\x.dll", which an
// IDE root directory that the registry does not know gives); npos for a path
// that is not full.
std::size_t FirstSegment(std::string_view path) {
  // The backslash is required: "D:x.dll" is relative to the drive's current directory and ends up
  // as npos.
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') return 3;
  if (path.size() >= 2 && path[0] == '\\' && path[1] != '\\') return 1;
  // In "\\srv\shr\a.txt" the server ends at 5 and the share at 9, so segments begin at 10. An
  // empty server or share is refused; a bare share has no segments left to check.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t server_end = path.find('\\', 2);
    if (server_end == std::string_view::npos || server_end == 2) return std::string_view::npos;
    const std::size_t share_end = path.find('\\', server_end + 1);
    if (share_end == server_end + 1) return std::string_view::npos;
    return share_end == std::string_view::npos ? path.size() : share_end + 1;
  }
  return std::string_view::npos;
}

std::optional<std::string> SegmentReason(std::string_view segment) {
  for (const char c : segment) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) return "holds a control character";
    if (c == '/') return "holds a forward slash";
    if (c == ':') return "holds a colon after the drive";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return std::string("holds the character ") + c;
    }
  }
  if (IsDeviceName(segment)) {
    return "names the device " + QuoteForMessage(segment) + ", not a file";
  }
  return std::nullopt;
}

}  // namespace

bool IsDeviceName(std::string_view segment) {
  // Cuts at the first dot, then trims spaces, so "NUL.txt" and "com9 " both match.
  std::string base(segment.substr(0, segment.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = platform::LowerAscii(base);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  // Exactly one digit from 1 to 9 may follow, so "com0" and "com10" are ordinary names.
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::optional<std::string> UncreatableReason(std::string_view path, PathRole role) {
  if (path.size() > kMaxWindowsPath) {
    return "is " + std::to_string(path.size()) + " characters long, more than the " +
           std::to_string(kMaxWindowsPath) + " a Windows path may have";
  }
  const std::size_t first = FirstSegment(path);
  if (first == std::string_view::npos) return "is no full path with a drive";
  if (role == PathRole::File && (path.empty() || path.back() == '\\')) {
    return "ends with a backslash: it names no file";
  }
  std::size_t start = first;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (std::optional<std::string> reason = SegmentReason(path.substr(start, end - start))) {
      return reason;
    }
    // Steps past the separator. After the last segment start is beyond the end, and a folder's
    // trailing backslash leaves it exactly at the end; both finish the loop.
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace archive
