/*
 * Decides what an installation does with one listing line, without touching the disk or registry
 * itself. DecideLine resolves the destination, then asks the other functions in a fixed order and
 * returns at the first outcome that settles the line. A destination may be a file to write or a
 * folder line, whose file name is only a marker and whose directory is what counts; IsFolderLine
 * makes that distinction for both the safety and the creatability test.
 */
#include "archive/listing_line.h"

#include "archive/comp_archive_unit.h"
#include "archive/message_text.h"
#include "platform/windows_path.h"

namespace archive {

namespace {

struct PathListMarker {
  const char* word;
  std::vector<ide::PathList> lists;
};

// Built on the first call and kept, so the reference stays valid. The words must be lower-case,
// because PathListsOf lowers the name before it compares.
const std::vector<PathListMarker>& PathListMarkers() {
  static const std::vector<PathListMarker> markers{
      {"includepathadd", {ide::PathList::CppInclude}},
      {"librarypathadd", {ide::PathList::CppLibrary}},
      {"cpppathadd", {ide::PathList::CppInclude, ide::PathList::CppLibrary}},
      {"browsingpathadd", {ide::PathList::Browsing}},
      {"debugdcupathadd", {ide::PathList::DebugDcu}},
  };
  return markers;
}

}  // namespace

std::vector<ide::PathList> PathListsOf(std::string_view destination) {
  if (IsSearchPathLine(destination)) return {};
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole text is taken as
  // the name.
  const std::string name = LowerAscii(destination.substr(destination.rfind('\\') + 1));
  for (const PathListMarker& marker : PathListMarkers()) {
    if (name == marker.word) return marker.lists;
  }
  return {};
}

bool IsFolderLine(std::string_view destination) {
  return IsSearchPathLine(destination) || !PathListsOf(destination).empty();
}

std::optional<std::string> UnsafeReason(const Destination& destination) {
  if (destination.status == Destination::Status::Unsafe) {
    return "the destination leaves its directory through \"..\": " +
           QuoteForMessage(destination.text);
  }
  if (destination.status != Destination::Status::Resolved) return std::nullopt;
  if (IsFolderLine(destination.path)) {
    const std::string directory = DirectoryPart(destination.path);
    // A semicolon separates the entries of a path list, so one directory "C:\a;D:\b" would count
    // as two. A plain file line may hold one, as its path joins no list.
    if (directory.find(';') != std::string::npos) {
      return "the search-path directory " + QuoteForMessage(directory) +
             " holds \";\", which would add further directories to the IDE's search path";
    }
  }
  return std::nullopt;
}

std::optional<std::string> UncreatableDestinationReason(std::string_view destination) {
  const std::string path(destination);
  const bool search_path = IsFolderLine(path);
  // The marker of a folder line is never created, so only its directory is tested, and under the
  // rules for a directory.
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
  // Only parts followed by a backslash are tested, so the file name can't name a platform: in
  // "\win64\grid.bpl" the parts are "" and "win64", and "grid.bpl" is left out. The first match
  // wins.
  for (std::size_t end; (end = relative.find('\\', start)) != std::string::npos; start = end + 1) {
    if (const auto platform = ide::PlatformOfFolder(relative.substr(start, end - start))) {
      return *platform;
    }
  }
  return ide::Platform::Win32;
}

LineDecision DecideLine(std::string_view line, const Directories& dirs,
                        std::string_view product_key, std::string_view version_key) {
  // The verdict starts as Fail, so the failing returns below only set the text.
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
  decision.path_lists = PathListsOf(destination.path);
  decision.kind = IsSearchPathLine(destination.path) ? LineKind::SearchPath
                  : !decision.path_lists.empty()     ? LineKind::PathLists
                  : IsPackageLine(destination.path)  ? LineKind::Package
                                                     : LineKind::File;
  decision.platform = PlatformOfLine(line);
  decision.group = GroupOf(line, product_key, version_key);
  // Comes after the destination fields are filled, since a passed-over line reports them too, and
  // before the creatability test, so that a name Windows refuses doesn't fail a run that would not
  // install the line.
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
