// Text rules that the registry and the file system share, as the installer
// applies them to ANSI Windows paths and registry names: letters compared
// without regard to case are the ASCII ones only (a code-page letter is itself),
// a path's last component starts after its last '\' or ':', and a root keeps the
// backslash that makes it one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// c lowered when it is one of 'A'..'Z', else c.
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// text with 'A'..'Z' lowered and every other byte as it is.
inline std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

// Whether a and b are the same but for the letter case of 'A'..'Z'.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Where the last component of path starts: just past its last '\' or ':', or 0.
inline std::size_t NameStart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? 0 : last + 1;
}

// The last component: "C:\Lib\grid.bpl" -> "grid.bpl", "C:grid.bpl" -> "grid.bpl".
inline std::string_view FileNameOf(std::string_view path) { return path.substr(NameStart(path)); }

// path without its one trailing '\': "D:\Components\" -> "D:\Components". A
// root keeps it ("D:\", and the "\\" that starts a share), as does "\".
inline std::string WithoutTrailingBackslash(std::string path) {
  const std::size_t size = path.size();
  if (size >= 2 && path[size - 1] == '\\' && path[size - 2] != ':' && path[size - 2] != '\\') {
    path.pop_back();
  }
  return path;
}

}  // namespace platform
