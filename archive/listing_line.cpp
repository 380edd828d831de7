#include "archive/listing_line.h"

#include "archive/comp_archive_unit.h"
#include "archive/message_text.h"
#include "platform/windows_path.h"

namespace archive {

std::optional<std::string> UnsafeReason(const Destination& destination) {
  if (destination.status == Destination::Status::Unsafe) {
    return "the destination leaves its directory through \"..\": " +
           QuoteForMessage(destination.text);
  }
  if (destination.status != Destination::Status::Resolved) return std::nullopt;
  if (IsSearchPathLine(destination.path)) {
    const std::string directory = DirectoryPart(destination.path);
    if (directory.find(';') != std::string::npos) {
      return "the search-path directory " + QuoteForMessage(directory) +
             " holds \";\", which would add further directories to the IDE's search path";
    }
  }
  return std::nullopt;
}

std::optional<std::string> UncreatableDestinationReason(std::string_view destination) {
  const std::string path(destination);
  const bool search_path = IsSearchPathLine(path);
  const std::string created = search_path ? DirectoryPart(path) : path;
  const std::optional<std::string> reason = platform::UncreatableReason(
      created, search_path ? platform::PathRole::Directory : platform::PathRole::File);
  if (!reason) return std::nullopt;
  return "Windows cannot create " + QuoteForMessage(created) + ": it " + *reason;
}

Directories ShortestDirectories() { return Directories{"C:\\", "C:", "C:", "C:", "C:", "C:"}; }

ide::Platform PlatformOfLine(std::string_view line) {
  const std::string field2 = LowerAscii(CommaField(line, 2));
  const std::string relative = BracketSubstitution(BracketSubstitution(field2, ""), "");
  std::size_t start = 0;
  for (std::size_t end; (end = relative.find('\\', start)) != std::string::npos; start = end + 1) {
    if (relative.compare(start, end - start, "win64") == 0) return ide::Platform::Win64;
  }
  return ide::Platform::Win32;
}

LineDecision DecideLine(std::string_view line, const Directories& dirs,
                        std::string_view product_key, std::string_view version_key) {
  LineDecision decision;
  const Destination destination = ResolveDestination(line, dirs);
  if (destination.status == Destination::Status::Unparseable) {
    decision.verdict = LineDecision::Verdict::Stop;
    decision.text = destination.text;
    return decision;
  }
  if (std::optional<std::string> unsafe = UnsafeReason(destination)) {
    decision.text = *unsafe;
    return decision;
  }
  decision.destination = destination.path;
  decision.directory = DirectoryPart(destination.path);
  decision.kind = IsSearchPathLine(destination.path) ? LineKind::SearchPath
                  : IsPackageLine(destination.path)  ? LineKind::Package
                                                     : LineKind::File;
  decision.platform = PlatformOfLine(line);
  decision.group = GroupOf(line, product_key, version_key);
  if (decision.group == Group::None) {
    decision.verdict = LineDecision::Verdict::PassOver;
    return decision;
  }
  if (std::optional<std::string> uncreatable = UncreatableDestinationReason(destination.path)) {
    decision.text = *uncreatable;
    return decision;
  }
  decision.verdict = LineDecision::Verdict::Install;
  return decision;
}

}  // namespace archive
