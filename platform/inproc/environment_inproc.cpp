/*
 * Stores the directories given to it and answers settings lookups by loading the whole ini file
 * through the FileSystem and searching its text.
 */
#include "platform/inproc/environment_inproc.h"

#include <utility>

namespace platform {

InProcEnvironment::InProcEnvironment(FileSystem& files, std::string program_path,
                                     std::string windows_dir, std::string system_dir)
    : files_(files),
      program_path_(std::move(program_path)),
      windows_dir_(std::move(windows_dir)),
      system_dir_(std::move(system_dir)) {}

std::string InProcEnvironment::ProfileString(const std::string& ini_path,
                                             const std::string& section, const std::string& key) {
  if (!files_.FileExists(ini_path)) return {};
  try {
    const std::vector<std::uint8_t> bytes = files_.LoadFile(ini_path);
    return FindProfileValue(std::string(bytes.begin(), bytes.end()), section, key);
  } catch (const FileError&) {
    // A file that exists but cannot be loaded gives the same empty result as a missing one.
    return {};
  }
}

}  // namespace platform
