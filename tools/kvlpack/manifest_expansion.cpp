/*
 * Turns one manifest line that names a pattern or a folder into destination and source pairs, one
 * for each file found on disk. ExpandManifestLine splits both sides at their last separator,
 * insists that they take the same form, then gathers files from the one source folder or from its
 * whole tree. Paths stay lists of parts until the end, when they are joined with a backslash for
 * the destination and a slash for the source. Failures while walking a folder come back as error
 * codes and leave as ToolErrors that carry the manifest line's place.
 */
#include "tools/kvlpack/manifest_expansion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "archive/message_text.h"
#include "platform/windows_path.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

bool HasPattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The text up to and with its last separator, and the rest.
std::pair<std::string, std::string> SplitLastPart(const std::string& text, const char* separators) {
  const std::size_t at = text.find_last_of(separators);
  if (at == std::string::npos) return {"", text};
  return {text.substr(0, at + 1), text.substr(at + 1)};
}

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// A file found under the source folder: its path below that folder, part by
// part, so that the order does not hang on the separator's byte value.
using RelativeParts = std::vector<std::string>;

RelativeParts PartsOf(const fs::path& relative) {
  RelativeParts parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  return parts;
}

std::string Joined(const RelativeParts& parts, char separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

[[noreturn]] void ThrowUnreadable(const std::string& where, const fs::path& folder,
                                  const std::error_code& error) {
  throw ToolError(where + ": source folder " + folder.string() + ": " + error.message());
}

// Whether `name` matches `pattern` ("*" any run, "?" one character), ASCII
// letter case aside.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
  // Greedy matching with one point to go back to: the last "*" seen.
  std::size_t p = 0, n = 0, star = std::string::npos, star_n = 0;
  const auto same = [](char a, char b) {
    return platform::LowerAscii(a) == platform::LowerAscii(b);
  };
  // With no "*" seen yet, a mismatch is final. After one, the name's tail is tried again with the
  // star taking one more character. For "*.pas" and "a.b.pas", the first dot matches but "b" fails
  // against "p", so the star grows until the second dot fits.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means that the name ended too soon: "a*b" against "a" stops with p at 2
  // of 3, while "a*" is used up, since a star may stand for nothing.
  return p == pattern.size();
}

// The files directly in `folder` whose names match `pattern`.
std::vector<RelativeParts> MatchingFiles(const fs::path& folder, const std::string& pattern,
                                         const std::string& where) {
  std::vector<RelativeParts> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) ThrowUnreadable(where, folder, error);
  // A failed increment makes the iterator the end iterator, so the loop simply stops. Only the
  // check after the loop tells a folder that broke off from one that was read to its end.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // This looks through links, so a link to a folder is passed over like a folder.
    if (it->is_directory(error)) continue;
    if (IsHidden(name) && !IsHidden(pattern)) continue;
    if (MatchesPattern(pattern, name)) files.push_back({name});
  }
  if (error) ThrowUnreadable(where, folder, error);
  return files;
}

// Every file under `folder`, hidden names and their folders left out; links
// to folders are not followed.
std::vector<RelativeParts> AllFilesUnder(const fs::path& folder, const std::string& where) {
  std::vector<RelativeParts> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  if (error) ThrowUnreadable(where, folder, error);
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    const bool directory = it->is_directory(error);
    if (IsHidden(it->path().filename().string())) {
      // This must come before the increment, which would otherwise enter the folder. Files inside
      // .git need no dot in their own names and would then be taken.
      if (directory) it.disable_recursion_pending();
      continue;
    }
    // A link to a folder counts as a directory here, and the iterator's default options do not
    // enter it, so nothing behind it is listed.
    if (!directory) files.push_back(PartsOf(fs::relative(it->path(), folder)));
  }
  if (error) ThrowUnreadable(where, folder, error);
  return files;
}

fs::path SourceFolder(const std::string& manifest_path, const std::string& folder) {
  // A pattern without a folder, such as "*.pas", searches the manifest's own folder.
  return SourcePath(manifest_path, folder.empty() ? "." : folder);
}

}  // namespace

bool NamesManyFiles(const std::string& source) {
  // The test for an empty source, which a search-path line has, must come before back(), which is
  // undefined on an empty string.
  return HasPattern(source) || (!source.empty() && IsSeparator(source.back()));
}

std::vector<ExpandedFile> ExpandManifestLine(const std::string& field2, const std::string& source,
                                             const std::string& manifest_path,
                                             const std::string& where) {
  // The source may use either separator, but a destination is split at a backslash only.
  const auto [source_folder, source_pattern] = SplitLastPart(source, "/\\");
  const auto [destination_folder, destination_pattern] = SplitLastPart(field2, "\\");
  const std::string line = archive::QuoteForMessage(field2 + " = " + source);
  if (HasPattern(source_folder) || HasPattern(destination_folder))
    throw ToolError(where + ": " + line + ": a \"*\" or \"?\" may stand only in the file name");
  const bool whole_folder = source_pattern.empty();
  // Both last parts must be empty or both filled. A source "demos/" with a destination "Demos\"
  // passes; "demos/" with "Demos\*.pas" does not.
  if (whole_folder != destination_pattern.empty()) {
    throw ToolError(where + ": " + line +
                    (whole_folder ? ": a folder's source wants a folder's destination, ending in \\"
                                  : ": a pattern's destination ends in the same pattern"));
  }
  // The comparison is exact, letter case included, although matching against file names ignores
  // case: "*.pas" and "*.PAS" are refused as a pair.
  if (!whole_folder && destination_pattern != source_pattern) {
    throw ToolError(where + ": " + line + ": the destination's file name must be the pattern \"" +
                    source_pattern + "\", as the source's");
  }
  const fs::path folder = SourceFolder(manifest_path, source_folder);
  std::vector<RelativeParts> files =
      whole_folder ? AllFilesUnder(folder, where) : MatchingFiles(folder, source_pattern, where);
  if (files.empty()) throw ToolError(where + ": " + line + " matches no file");
  // The file system promises no order. Comparing part by part puts a/b before a.txt, because "a"
  // is a prefix of "a.txt"; as joined text, "." would sort before "/" and turn them round.
  std::sort(files.begin(), files.end());

  std::vector<ExpandedFile> expanded;
  for (const RelativeParts& parts : files) {
    for (const std::string& part : parts) {
      // On Windows it would be a separator: the file would land elsewhere.
      if (part.find('\\') != std::string::npos)
        throw ToolError(where + ": source file " + source_folder + Joined(parts, '/') +
                        ": its name holds a backslash, which Windows takes as a folder's end");
    }
    // For "Demos\" and "demos/", the parts "sub" and "x.pas" give "Demos\sub\x.pas" and
    // "demos/sub/x.pas". The source keeps its folder as written, so it is still relative to the
    // manifest.
    expanded.push_back(
        {destination_folder + Joined(parts, '\\'), source_folder + Joined(parts, '/')});
  }
  return expanded;
}

}  // namespace kvlpack
