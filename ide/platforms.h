// The platforms a studio IDE builds for, as its keys and a listing's folders
// name them, and which IDE has which. A listing line's platform is the first
// folder of its path (behind the destination macro) that names one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ide/products.h"

namespace ide {

enum class Platform {
  Win32,
  Win64,
  Win64x,  // C++Builder's Clang-based 64-bit toolchain
  OSX32,
  OSX64,
  OSXARM64,
  Linux64,
  Android32,
  Android64,
  iOSDevice64,
};

// The platform's name in the IDE's keys ("Library\<name>"): "Win32", "Linux64".
const char* PlatformKeyName(Platform platform);

// The platform a folder name stands for, in any letter case: "win64",
// "linux64", "android" (or "android32"), "iosdevice64"; nullopt for any
// other folder.
std::optional<Platform> PlatformOfFolder(std::string_view folder);

// Whether the IDE has the platform: Win32 every IDE; the others only the
// studio releases that brought them (and, where one went, up to its last).
bool HasPlatform(const Product& product, Platform platform);

// The oldest IDE of the table with the platform, for a message: "Delphi XE2".
std::string FirstIdeWith(Platform platform);

}  // namespace ide
