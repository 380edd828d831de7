// Removing the running program's own file. Windows keeps the file of a running
// program open, so the program cannot delete itself: it arranges for the file
// (and then its directory, should that be empty by then) to go once it has
// ended.
#pragma once

#include <string>

namespace platform {

enum class RemovalArranged {
  AfterExit,    // removed shortly after the program ends
  AtRestart,    // only when Windows next starts (the fallback)
  NotArranged,  // neither could be arranged: the file stays
};

class ProgramRemoval {
 public:
  virtual ~ProgramRemoval() = default;
  // `program_path` is the running program's file; `directory` (ending with a
  // backslash, or empty for none) is removed after it when it is empty.
  virtual RemovalArranged RemoveAfterExit(const std::string& program_path,
                                          const std::string& directory) = 0;
};

}  // namespace platform
