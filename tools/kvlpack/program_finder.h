// Where `bundle` takes kvlsetup.exe from when no --program names it.
#pragma once

#include <string>

namespace kvlpack {

// kvlsetup.exe from the first of these places that holds it, seen from the
// folder of the running kvlpack: beside it (a vendor's own folder, or the
// Windows build tree), PREFIX/share/kvl when kvlpack is PREFIX/bin/kvlpack
// (an installed layout), and the 32-bit Windows build of the same build tree
// when kvlpack is BUILD/PRESET/tools/kvlpack. Throws ToolError naming the
// places looked in and --program.
std::string FindSetupProgram();

}  // namespace kvlpack
