#include "tools/kvlpack/manifest.h"

#include <filesystem>

#include "archive/data_file.h"
#include "archive/group_tag.h"
#include "archive/listing_line.h"
#include "archive/message_text.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/listing_check.h"
#include "tools/kvlpack/manifest_expansion.h"

namespace kvlpack {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// Checks field 2 and returns where it installs.
archive::Destination CheckField2(const std::string& field2, const std::string& where) {
  const std::string quoted = archive::QuoteForMessage(field2);
  for (char c : field2) {
    if (c == ',') throw ToolError(where + ": " + quoted + " holds a comma");
    if (static_cast<unsigned char>(c) < 32) {
      throw ToolError(where + ": " + quoted + " holds a control character");
    }
  }
  const archive::Destination destination =
      archive::ResolveDestination("1," + field2, archive::ShortestDirectories());
  if (destination.status == archive::Destination::Status::Unparseable) {
    throw ToolError(where + ": " + quoted +
                    " names no destination: want [group]\\[installpath|window|window_sys|"
                    "..._root_dir|bpl_dir|dcp_dir]\\path (the installer reports \"Cannot parse "
                    "string: " +
                    archive::ShownText(destination.text) + "\")");
  }
  if (const auto unsafe = archive::UnsafeReason(destination)) {
    throw ToolError(where + ": " + quoted + ": " + *unsafe);
  }
  if (const auto uncreatable = archive::UncreatableDestinationReason(destination.path)) {
    throw ToolError(where + ": " + quoted + ": " + *uncreatable);
  }
  return destination;
}

// Only a folder line (searchpathadd and the other path-list markers) goes
// without a source: it writes no file, while a file line without one would
// install an empty file.
void CheckSourceGiven(const ManifestLine& entry, const archive::Destination& destination,
                      const std::string& where) {
  if (!entry.source.empty() || archive::IsFolderLine(destination.path)) return;
  throw ToolError(where + ": " + archive::QuoteForMessage(entry.field2) +
                  " names a file but no source: want \"" + entry.field2 +
                  " = source/file\" (only a searchpathadd line goes without one)");
}

// Splits the vendor's package marker off the text right of "=": the part
// behind its last comma when that starts with "package=". Throws ToolError
// for a value the installer does not know.
std::optional<archive::PackageMarker> TakePackageMarker(std::string& right,
                                                        const std::string& where) {
  const std::size_t comma = right.rfind(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::string marker = Trim(right.substr(comma + 1));
  if (archive::LowerAscii(marker).rfind(archive::kPackageMarkerPrefix, 0) != 0) return std::nullopt;
  const auto kind = archive::PackageMarkerOf("1,x," + marker);
  if (!kind) {
    throw ToolError(where + ": " + archive::QuoteForMessage(marker) +
                    " names no package kind: want package=design or package=runtime");
  }
  right.erase(comma);
  return kind;
}

// A marker says what a package is: on any other line the installer would
// not look at it.
void CheckMarkedLineIsAPackage(const ManifestLine& entry, const std::string& where) {
  if (!entry.package_marker) return;
  const archive::Destination destination =
      archive::ResolveDestination("1," + entry.field2, archive::ShortestDirectories());
  if (!archive::IsPackageLine(destination.path) || archive::IsSearchPathLine(destination.path)) {
    throw ToolError(where + ": " + archive::PackageMarkerField(*entry.package_marker) +
                    " stands on a line that installs no package (.bpl)");
  }
}

// Checks one file's line, as written or expanded, and adds it.
void AddLine(ManifestLine entry, const std::string& where, const AllowedChecks& allowed,
             ListingChecker& checker, Manifest& manifest) {
  CheckSourceGiven(entry, CheckField2(entry.field2, where), where);
  CheckMarkedLineIsAPackage(entry, where);
  checker.Check(entry.field2, entry.line_number, where, manifest.warnings);
  // The tag's IDE, and the Win64 rule a tag must keep; `--allow tag` lets
  // both through, as the check above.
  if (!allowed.count(ListingCheck::Tag)) {
    if (const auto problem = archive::IdeTargetProblem(entry.field2))
      throw ToolError(where + ": " + *problem);
  }
  manifest.lines.push_back(std::move(entry));
}

}  // namespace

Manifest ParseManifest(const std::string& text, const std::string& name,
                       const AllowedChecks& allowed) {
  Manifest manifest;
  ListingChecker checker(allowed);
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++line_number;
    if (line.empty() || line[0] == '#') continue;

    const std::string where = name + ":" + std::to_string(line_number);
    ManifestLine entry;
    entry.line_number = line_number;
    const std::size_t equals = line.find('=');
    entry.field2 = Trim(line.substr(0, equals));
    if (equals != std::string::npos) {
      std::string right = line.substr(equals + 1);
      entry.package_marker = TakePackageMarker(right, where);
      entry.source = Trim(right);
      if (entry.source.empty()) throw ToolError(where + ": no source file after \"=\"");
    }
    if (entry.field2.empty()) throw ToolError(where + ": no destination before \"=\"");
    if (!NamesManyFiles(entry.source)) {
      AddLine(std::move(entry), where, allowed, checker, manifest);
      continue;
    }
    for (ExpandedFile& file : ExpandManifestLine(entry.field2, entry.source, name, where)) {
      ManifestLine one = entry;
      one.field2 = std::move(file.field2);
      one.source = std::move(file.source);
      // The line and the one file of it that a message is about.
      const std::string file_where = where + " (" + one.source + ")";
      AddLine(std::move(one), file_where, allowed, checker, manifest);
    }
  }
  return manifest;
}

std::string SourcePath(const std::string& manifest_path, const std::string& source) {
  std::string portable = source;
  for (char& c : portable) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path relative(portable);
  if (relative.is_absolute()) return relative.string();
  return (std::filesystem::path(manifest_path).parent_path() / relative).string();
}

}  // namespace kvlpack
