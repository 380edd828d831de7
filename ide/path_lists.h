// The IDE's path lists beyond the library search path that a listing line can
// put a folder on, and where each studio keeps them: C++Builder's include and
// library paths (with the Clang-based Win32 compiler's own values), the
// Browsing Path for sources and the Debug DCU Path. Each is a ";"-separated
// list in one registry value, extended and undone as the search path is
// (ide/registry_updates.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide_keys.h"

namespace ide {

enum class PathList {
  CppInclude,  // "IncludePath" under "C++\Paths" (2007 to XE) or "C++\Paths\<Platform>" (XE2 on)
  CppLibrary,  // "LibraryPath" beside it
  Browsing,    // "Browsing Path" under "Library" or "Library\<Platform>"
  DebugDcu,    // "Debug DCU Path" beside it
};

// The value that tells the studio (2007 on) to write its settings for
// command-line builds (EnvOptions.proj) again from the registry at its next
// start: "Globals", value "ForceEnvOptionsUpdate" = "1".
struct EnvOptionsTrigger {
  std::string key;
  std::string value_name;
};

// Where the IDE keeps a list for a platform: one value, or two on Win32 where
// the Clang-based compiler has its own ("IncludePath_Clang32", 10 Seattle
// on). Empty where the IDE has no such list for the platform: the C++ lists
// belong to C++Builder from 2007 on (Win32; Win64 from XE3; Win64x where it
// has that platform), the other two to every studio.
std::vector<LibraryTarget> PathListTargetsFor(std::string_view product_key,
                                              std::string_view version_key, Platform platform,
                                              PathList list);

// The trigger for the IDE's command-line build settings; nullopt before 2007
// and for the classic IDEs, which keep no such file.
std::optional<EnvOptionsTrigger> EnvOptionsTriggerFor(std::string_view product_key,
                                                      std::string_view version_key);

// A path list's name for messages and `kvlpack plan`: "C++ include path".
const char* PathListName(PathList list);

}  // namespace ide
