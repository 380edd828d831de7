/*
 * Maps an IDE, a platform and a kind of list to the registry keys and values that hold it, without
 * touching the registry itself. Each lookup first goes through FindStudio, so unknown and classic
 * IDEs drop out at once; the C++ lists then go to CppTargets and the other two to LibraryTargets.
 * An empty result means there is nothing to write, not an error.
 */
#include "ide/path_lists.h"

namespace ide {
namespace {

// These limits are compared with Product::studio, the N of "BDS\N.0", and not with the release
// name: XE3 is 10 and 10 Seattle is 17.
constexpr int kFirstCppPaths = 5;      // 2007: "C++\Paths"
constexpr int kFirstPlatformKeys = 9;  // XE2: "...\<Platform>"
constexpr int kFirstCppWin64 = 10;     // XE3: C++Builder's 64-bit compiler
constexpr int kFirstClang32 = 17;      // 10 Seattle: the Clang-based Win32 compiler
constexpr int kFirstEnvOptions = 5;    // 2007: EnvOptions.proj

const Product* FindStudio(std::string_view product_key, std::string_view version_key) {
  const Product* product = FindProduct(product_key, version_key);
  return product && product->family == Family::Bds ? product : nullptr;
}

std::vector<LibraryTarget> CppTargets(const Product& studio, Platform platform,
                                      const char* value_name) {
  // The string_view makes this compare the text; two plain char pointers would compare addresses.
  if (std::string_view(studio.product_key) != "builder" || studio.studio < kFirstCppPaths) {
    return {};
  }
  const std::string paths = std::string(studio.root_key) + "\\C++\\Paths";
  if (studio.studio < kFirstPlatformKeys) {
    if (platform != Platform::Win32) return {};
    return {{paths, value_name}};
  }
  // Win64 has its own limit because HasPlatform already grants it from 9 on, one release before
  // the C++ lists have it. Platforms not named here, such as Linux64, get no C++ list.
  const bool has = platform == Platform::Win32 ||
                   (platform == Platform::Win64 && studio.studio >= kFirstCppWin64) ||
                   (platform == Platform::Win64x && HasPlatform(studio, platform));
  if (!has) return {};
  const std::string key = paths + "\\" + PlatformKeyName(platform);
  std::vector<LibraryTarget> targets{{key, value_name}};
  // Both targets share one key and differ in the value name: studio 17 gives "IncludePath" and
  // "IncludePath_Clang32", studio 16 only the first.
  if (platform == Platform::Win32 && studio.studio >= kFirstClang32) {
    targets.push_back({key, std::string(value_name) + "_Clang32"});
  }
  return targets;
}

std::vector<LibraryTarget> LibraryTargets(const Product& studio, Platform platform,
                                          const char* value_name) {
  const std::string library = std::string(studio.root_key) + "\\Library";
  // HasPlatform grants Win32 to every IDE, so without this branch XE (8) would be sent to
  // "Library\Win32", a level its keys do not have.
  if (studio.studio < kFirstPlatformKeys) {
    if (platform != Platform::Win32) return {};
    return {{library, value_name}};
  }
  if (!HasPlatform(studio, platform)) return {};
  return {{library + "\\" + PlatformKeyName(platform), value_name}};
}

}  // namespace

std::vector<LibraryTarget> PathListTargetsFor(std::string_view product_key,
                                              std::string_view version_key, Platform platform,
                                              PathList list) {
  const Product* studio = FindStudio(product_key, version_key);
  if (!studio) return {};
  switch (list) {
    case PathList::CppInclude:
      return CppTargets(*studio, platform, "IncludePath");
    case PathList::CppLibrary:
      return CppTargets(*studio, platform, "LibraryPath");
    case PathList::Browsing:
      return LibraryTargets(*studio, platform, "Browsing Path");
    case PathList::DebugDcu:
      return LibraryTargets(*studio, platform, "Debug DCU Path");
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return {};
}

std::optional<EnvOptionsTrigger> EnvOptionsTriggerFor(std::string_view product_key,
                                                      std::string_view version_key) {
  const Product* studio = FindStudio(product_key, version_key);
  // The null test must stay first, since the second half reads through the pointer.
  if (!studio || studio->studio < kFirstEnvOptions) return std::nullopt;
  return EnvOptionsTrigger{std::string(studio->root_key) + "\\Globals", "ForceEnvOptionsUpdate"};
}

const char* PathListName(PathList list) {
  switch (list) {
    case PathList::CppInclude:
      return "C++ include path";
    case PathList::CppLibrary:
      return "C++ library path";
    case PathList::Browsing:
      return "browsing path";
    case PathList::DebugDcu:
      return "debug DCU path";
  }
  return "";
}

}  // namespace ide
