// What an installation does with one listing line: the one decision that the
// install engine acts on and that the vendor's tool shows (`plan`) or checks
// (`create`, `verify`), so that the tool predicts the installation exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/data_file.h"
#include "ide/ide_keys.h"
#include "ide/path_lists.h"

namespace archive {

enum class LineKind {
  File,        // the entry is written to the destination
  Package,     // written, and registered with the IDE when the request asks
  SearchPath,  // no file: the destination's directory joins the IDE's search path
  PathLists,   // no file: the directory joins other path lists of the IDE (PathListsOf)
};

struct LineDecision {
  enum class Verdict {
    Install,   // the line belongs to the product and version
    PassOver,  // it belongs to none of their groups; its block is consumed all the same
    Stop,      // no destination macro: "Cannot parse string: " + text, and the run ends
    Fail,      // the run fails here and is rolled back: `text` says why
  };
  Verdict verdict = Verdict::Fail;
  Group group = Group::None;
  LineKind kind = LineKind::File;
  // The platform a folder of the line's relative path names (ide/platforms.h):
  // a Win64 package goes into the 64-bit IDE's list, and every platform's
  // folder onto that platform's search path; Win32 without such a folder.
  ide::Platform platform = ide::Platform::Win32;
  std::vector<ide::PathList> path_lists;  // PathLists: the lists its marker names
  std::string destination;                // Install, PassOver: the full destination
  std::string directory;                  // Install, PassOver: the destination's directory part
  // Stop: field 2 lower-cased, without its group tag, as the message box shows
  // it; Fail: the reason.
  std::string text;
};

// The IDE's path lists that a line's marker names: the file name of its
// destination (behind the last backslash), as the folder lines' marker
// "searchpathadd" names the search path. No file is written for such a line;
// its directory is made and goes onto each list (ide/path_lists.h):
//   includepathadd   the C++ include path
//   librarypathadd   the C++ library path
//   cpppathadd       both
//   browsingpathadd  the Browsing Path (sources the debugger and the editor find)
//   debugdcupathadd  the Debug DCU Path
// Empty for every other destination, a search-path line's included.
std::vector<ide::PathList> PathListsOf(std::string_view destination);

// A line that installs a folder instead of a file: a search-path line or one
// whose marker names other path lists.
bool IsFolderLine(std::string_view destination);

// Why no installation may act on a resolved destination, whatever IDE is
// chosen, or nullopt: a ".." segment would leave the macro's directory, and a
// search-path line whose directory holds ";" would add further entries to the
// IDE's search path. The reason quotes the offending text (message_text.h).
std::optional<std::string> UnsafeReason(const Destination& destination);

// Why Windows could not create what an installed line writes (platform/windows_path.h),
// or nullopt: the file, or for a search-path line the directory that it makes.
std::optional<std::string> UncreatableDestinationReason(std::string_view destination);

// The platform a line's package or library folder is built for: the first
// folder of its relative path (behind the destination macro) that names a
// platform, in any letter case, as "win64" in "[bpl_dir]\win64\grid.bpl" or
// "linux64" in "[installpath]\lib\linux64\searchpathadd"; Win32 otherwise.
ide::Platform PlatformOfLine(std::string_view line);

// Every directory as short as a machine can have it ("C:\\"), for the checks
// that a vendor's tool makes without knowing the machine: a destination that
// is too long with these is too long everywhere.
Directories ShortestDirectories();

// The decision for a line, in the order the engine takes it: the destination
// is resolved first (Stop), then tested for safety (Fail, whether or not a
// group takes the line), then the group (PassOver), and a line that installs
// must name something Windows can create (Fail).
LineDecision DecideLine(std::string_view line, const Directories& dirs,
                        std::string_view product_key, std::string_view version_key);

}  // namespace archive
