/*
 * Answers every question about platforms from one constant table: key names, folder names and
 * which IDE has which. FactsOf finds a platform's row for PlatformKeyName and HasPlatform, while
 * PlatformOfFolder searches the same rows by folder name. FirstIdeWith runs HasPlatform over the
 * product table, so a changed row reaches all of them.
 */
#include "ide/platforms.h"

#include "platform/windows_path.h"

namespace ide {
namespace {

// When each platform came to the studio (and went), by the number of its keys.
struct PlatformFacts {
  Platform platform;
  const char* key_name;
  const char* folder;
  const char* other_folder;  // "" for none
  int first_studio;          // 0: every IDE
  // Inclusive: with 20, studio 20 still has the platform and 21 does not.
  int last_studio;           // 0: still there
  bool builder_only;
};

// Folder names must be in lower case, because PlatformOfFolder folds only its argument. Win32 must
// stay first, as FactsOf falls back to row 0.
constexpr PlatformFacts kPlatforms[] = {
    {Platform::Win32, "Win32", "win32", "", 0, 0, false},
    {Platform::Win64, "Win64", "win64", "", 9, 0, false},                      // XE2
    {Platform::Win64x, "Win64x", "win64x", "", 23, 0, true},                   // C++Builder 12
    {Platform::OSX32, "OSX32", "osx32", "", 9, 20, false},                     // XE2 to 10.3
    {Platform::OSX64, "OSX64", "osx64", "", 20, 0, false},                     // 10.3
    {Platform::OSXARM64, "OSXARM64", "osxarm64", "", 22, 0, false},            // 11
    {Platform::Linux64, "Linux64", "linux64", "", 19, 0, false},               // 10.2
    {Platform::Android32, "Android32", "android", "android32", 12, 0, false},  // XE5
    {Platform::Android64, "Android64", "android64", "", 20, 0, false},         // 10.3
    {Platform::iOSDevice64, "iOSDevice64", "iosdevice64", "", 16, 0, false},   // XE8
};

const PlatformFacts& FactsOf(Platform platform) {
  for (const PlatformFacts& facts : kPlatforms) {
    if (facts.platform == platform) return facts;
  }
  return kPlatforms[0];
}

}  // namespace

const char* PlatformKeyName(Platform platform) { return FactsOf(platform).key_name; }

std::optional<Platform> PlatformOfFolder(std::string_view folder) {
  const std::string name = platform::LowerAscii(folder);
  for (const PlatformFacts& facts : kPlatforms) {
    // Without the '\0' test an empty folder name would match the first row that has no second
    // name, and pass for Win32.
    if (name == facts.folder || (*facts.other_folder != '\0' && name == facts.other_folder)) {
      return facts.platform;
    }
  }
  return std::nullopt;
}

bool HasPlatform(const Product& product, Platform platform) {
  const PlatformFacts& facts = FactsOf(platform);
  // Returns before the family test, which would refuse the classic IDEs.
  if (facts.first_studio == 0) return true;
  if (product.family != Family::Bds || product.studio < facts.first_studio) return false;
  if (facts.last_studio != 0 && product.studio > facts.last_studio) return false;
  return !facts.builder_only || std::string_view(product.product_key) == "builder";
}

std::string FirstIdeWith(Platform platform) {
  const Product* oldest = nullptr;
  for (const Product& product : kProducts) {
    // The strict "<" keeps the earlier row of a tie. For Win64 both XE2 rows have studio 9 and the
    // Delphi row comes first, giving "Delphi XE2"; for Win64x only C++ Builder rows pass, giving
    // "C++ Builder 12 Athens".
    if (HasPlatform(product, platform) && (!oldest || product.studio < oldest->studio)) {
      oldest = &product;
    }
  }
  return oldest ? oldest->caption : "";
}

}  // namespace ide
