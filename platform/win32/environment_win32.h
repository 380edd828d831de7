// The environment of the running Windows program.
#pragma once

#include "platform/environment.h"

namespace platform {

// Asks Windows anew on each call and keeps no state of its own, so a later call can answer
// differently. The directory queries give an empty string when Windows has no usable path to
// offer.
class Win32Environment : public Environment {
 public:
  std::string ProgramPath() override;
  std::string WindowsDirectory() override;
  std::string SystemDirectory() override;
  std::string ProfileString(const std::string& ini_path, const std::string& section,
                            const std::string& key) override;
  std::string TempDirectory() override;
  std::string CurrentDirectory() override;
  std::string PublicDocumentsDirectory() override;
  std::string DocumentsDirectory() override;
  std::string ProgramFilesDirectory() override;
  LocalTime Now() override;
};

}  // namespace platform
