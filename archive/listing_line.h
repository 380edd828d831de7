// What an installation does with one listing line: the one decision that the
// install engine acts on and that the vendor's tool shows (`plan`) or checks
// (`create`, `verify`), so that the tool predicts the installation exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/data_file.h"
#include "ide/ide_keys.h"

namespace archive {

enum class LineKind {
  File,        // the entry is written to the destination
  Package,     // written, and registered with the IDE when the request asks
  SearchPath,  // no file: the destination's directory joins the IDE's search path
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
  // Win64 when a folder of the line's relative path is named "win64": its
  // package goes into the 64-bit IDE's list, its folder onto the Win64 search path.
  ide::Platform platform = ide::Platform::Win32;
  std::string destination;  // Install, PassOver: the full destination
  std::string directory;    // Install, PassOver: the destination's directory part
  // Stop: field 2 lower-cased, without its group tag, as the message box shows
  // it; Fail: the reason.
  std::string text;
};

// Why no installation may act on a resolved destination, whatever IDE is
// chosen, or nullopt: a ".." segment would leave the macro's directory, and a
// search-path line whose directory holds ";" would add further entries to the
// IDE's search path. The reason quotes the offending text (message_text.h).
std::optional<std::string> UnsafeReason(const Destination& destination);

// Why Windows could not create what an installed line writes (platform/windows_path.h),
// or nullopt: the file, or for a search-path line the directory that it makes.
std::optional<std::string> UncreatableDestinationReason(std::string_view destination);

// The platform a line's package or library folder is built for: Win64 when a
// folder of its relative path (behind the destination macro) is named "win64"
// in any letter case, as in "[bpl_dir]\win64\grid.bpl"; Win32 otherwise.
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
