/*
 * Looks for the setup program at fixed places relative to the running tool's own folder, not the
 * current one. FindSetupProgram returns the first candidate that is a regular file, and otherwise
 * lists every path it tried in the error.
 */
#include "tools/kvlpack/program_finder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/kvlpack/kvlpack.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "kvlsetup.exe";

// The folder of the running tool; empty when the system does not say.
fs::path ToolDirectory() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that does not fit is cut short and reported with the buffer's full length, so a length
  // of MAX_PATH counts as unknown.
  if (length == 0 || length >= MAX_PATH) return {};
  return fs::path(path).parent_path();
#else
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
#endif
}

// The places in the order they are tried.
std::vector<fs::path> Candidates(const fs::path& tool_dir) {
  // From /b/linux/tools, two steps up give /b, and the last candidate becomes
  // /b/windows/app/kvlsetup.exe.
  const fs::path build_tree = tool_dir.parent_path().parent_path();
  return {
      tool_dir / kProgramName,
      tool_dir.parent_path() / "share" / "kvl" / kProgramName,
      build_tree / "windows" / "app" / kProgramName,
  };
}

}  // namespace

std::string FindSetupProgram() {
  const fs::path tool_dir = ToolDirectory();
  // With an empty folder the candidates would turn into relative paths, and a file in the current
  // directory could be picked up.
  if (tool_dir.empty()) {
    throw ToolError(std::string("cannot tell where kvlpack runs from to find ") + kProgramName +
                    "; name it with --program FILE");
  }
  std::string looked;
  for (const fs::path& candidate : Candidates(tool_dir)) {
    std::error_code error;
    // A missing or unreadable candidate gives false here instead of an exception, so the search
    // goes on to the next.
    if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    looked += "\n  " + candidate.lexically_normal().string();
  }
  throw ToolError(std::string(kProgramName) + " was not found; looked in:" + looked +
                  "\nbuild it (cmake --preset windows && cmake --build --preset windows) or "
                  "name it with --program FILE");
}

}  // namespace kvlpack
