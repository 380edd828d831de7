/*
 * Looks up one value by scanning INI text line by line and stopping as early as it can.
 * ForEachLine hands each line to a visitor that returns true to end the scan; the visitor tracks
 * whether it is inside the wanted section and leaves its result in a captured string.
 */
#include "platform/profile_text.h"

#include <cstddef>

#include "platform/windows_path.h"

namespace platform {
namespace {

std::string TrimBlanks(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

std::string StripQuotes(const std::string& value) {
  // Both ends must carry the same quote, and the length check keeps a single quote character from
  // counting as a pair. Only the outer pair goes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Splits at CR LF, lone CR or lone LF.
template <typename Visit>
void ForEachLine(const std::string& text, Visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (visit(text.substr(start, end - start))) return;
    start = end;
    // Skips CR and then LF, so that CR LF counts as one line end.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace

std::string FindProfileValue(const std::string& ini_text, const std::string& section,
                             const std::string& key) {
  bool in_section = false;
  bool section_seen = false;
  std::string found;
  ForEachLine(ini_text, [&](const std::string& raw) {
    const std::string line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';') return false;
    if (line.front() == '[') {
      // Only the first section of the name counts.
      if (section_seen) return true;
      const std::size_t close = line.find(']');
      const std::string name =
          TrimBlanks(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      in_section = EqualIgnoringAsciiCase(name, section);
      section_seen = in_section;
      return false;
    }
    if (!in_section) return false;
    const std::size_t equals = line.find('=');
    // Without an equals sign the whole line is the name; if it matches, the search ends with an
    // empty value.
    const std::string name = TrimBlanks(line.substr(0, equals));
    if (!EqualIgnoringAsciiCase(name, key)) return false;
    found = equals == std::string::npos ? std::string()
                                        : StripQuotes(TrimBlanks(line.substr(equals + 1)));
    return true;
  });
  if (found.size() > kProfileValueLimit) found.resize(kProfileValueLimit);
  return found;
}

}  // namespace platform
