// Program removal on Windows: a small command script in the temporary folder
// waits for the program's file to come free, deletes it, removes the
// directory when it is empty and deletes itself; it runs in a hidden command
// interpreter started just before the program ends. When the script cannot be
// written or started, the file and the directory are marked for deletion at
// the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT).
#pragma once

#include <string>

#include "platform/program_removal.h"

namespace platform {

class Win32ProgramRemoval : public ProgramRemoval {
 public:
  RemovalArranged RemoveAfterExit(const std::string& program_path,
                                  const std::string& directory) override;
};

// The script's text (CR LF lines). `%` in a path is doubled, as the command
// interpreter would otherwise expand it.
std::string RemovalScript(const std::string& program_path, const std::string& directory);

}  // namespace platform
