// Program removal on Windows: a small command script waits for the program's
// file to come free, deletes it, removes the directory when it is empty and
// deletes itself; it runs in a hidden command interpreter started just before
// the program ends. When the script cannot be written or does not start, the
// file and the directory are marked for deletion at the next restart
// (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT).
//
// The command interpreter gives meaning to characters that a path may hold:
// "&", "(", ")", "^", "<", ">", "|" outside quotes, "%" anywhere on its command
// line and in a script, "!" wherever delayed expansion is on (a user's
// registry setting turns it on for every script). So the script lies in a
// folder under a name that holds none of them, it is started with its whole
// command quoted (/s /c ""…""), without delayed expansion (/v:off) and
// without the user's AutoRun commands (/d), and it turns delayed expansion off
// itself before it names a path; "%" in the paths it names is doubled.
#pragma once

#include <string>

#include "platform/program_removal.h"

namespace platform {

class Win32ProgramRemoval : public ProgramRemoval {
 public:
  RemovalArranged RemoveAfterExit(const std::string& program_path,
                                  const std::string& directory) override;
};

// The script's text (CR LF lines). Its first command deletes `started_flag`,
// the sign that the interpreter runs it as written.
std::string RemovalScript(const std::string& program_path, const std::string& directory,
                          const std::string& started_flag);

// Whether the command interpreter takes every character of the path as it is,
// quoted or not, on its command line and in a script.
bool IsPlainForCommandInterpreter(const std::string& path);

// The first folder (ending with a backslash) that can hold the script: the
// temporary folder, else the Windows directory's Temp folder, each only when
// IsPlainForCommandInterpreter; empty when neither is.
std::string ScriptFolder(const std::string& temp_folder, const std::string& windows_dir);

// The command line that runs the script with `interpreter` (cmd.exe's path).
std::string ScriptCommandLine(const std::string& interpreter, const std::string& script);

}  // namespace platform
