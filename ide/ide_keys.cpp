/*
 * Composes the registry paths and value names that belong to an IDE, purely from strings and the
 * kProducts table; the registry itself is not touched here. The lookups by product and version go
 * through FindProduct, and those that depend on the platform narrow its answer to the BDS family
 * first. A list key made by PackagesKeyFor has the form that DisabledPackagesKeyFor and
 * PackageCacheKeyFor take apart or compare again, so the level names they share must stay in step.
 */
#include "ide/ide_keys.h"

#include "ide/registry_updates.h"
#include "platform/windows_path.h"

namespace ide {
namespace {

const char* const kKnownPackages = "\\Known Packages";
const char* const kKnownPackagesX64 = "\\Known Packages x64";
const char* const kPackageCache = "\\Package Cache\\";
const char* const kLibraryLevel = "\\Library\\";
const char* const kKnownLevel = "Known Packages";
const char* const kDisabledLevel = "Disabled Packages";

// Null stands both for a classic IDE and for a pair the table lacks; for Win32 the callers then
// compose the classic keys.
const Product* FindBds(std::string_view product_key, std::string_view version_key) {
  const Product* product = FindProduct(product_key, version_key);
  return product && product->family == Family::Bds ? product : nullptr;
}

}  // namespace

// Only the arguments are lowered, so the table's own keys must be lower case to match. The result
// points into kProducts itself, which UserKeyNotToCreate needs to work out an index.
const Product* FindProduct(std::string_view product_key, std::string_view version_key) {
  const std::string product = platform::LowerAscii(product_key);
  const std::string version = platform::LowerAscii(version_key);
  for (const Product& candidate : kProducts) {
    if (product == candidate.product_key && version == candidate.version_key) return &candidate;
  }
  return nullptr;
}

std::string SwitchValue(const Product& product) {
  return std::string(product.product_key) + product.version_key;
}

std::optional<std::string> PackagesKeyFor(std::string_view product_key,
                                          std::string_view version_key, Platform platform) {
  const Product* bds = FindBds(product_key, version_key);
  if (platform == Platform::Win64) {
    if (!bds || !bds->ide64) return std::nullopt;
    return std::string(bds->root_key) + kKnownPackagesX64;
  }
  if (platform != Platform::Win32) return std::nullopt;
  if (bds) return std::string(bds->root_key) + kKnownPackages;
  return KnownPackagesKey(product_key, version_key);
}

std::optional<LibraryTarget> LibraryTargetFor(std::string_view product_key,
                                              std::string_view version_key, Platform platform) {
  const Product* bds = FindBds(product_key, version_key);
  if (platform == Platform::Win64) {
    // An empty key in the table means no Win64 library; the pointer itself must not be null.
    if (!bds || *bds->win64_library_key == '\0') return std::nullopt;
    return LibraryTarget{bds->win64_library_key, bds->search_path_value};
  }
  if (platform != Platform::Win32) {
    if (!bds || !HasPlatform(*bds, platform)) return std::nullopt;
    return LibraryTarget{std::string(bds->root_key) + kLibraryLevel + PlatformKeyName(platform),
                         bds->search_path_value};
  }
  if (bds) return LibraryTarget{bds->search_path_key, bds->search_path_value};
  std::string key = LibraryKey(product_key, version_key);
  // Must come before the key is moved from below.
  std::string value_name = SearchPathValueName(key);
  return LibraryTarget{std::move(key), std::move(value_name)};
}

std::string DisabledPackagesKeyFor(std::string_view packages_key) {
  // Without a backslash rfind gives npos, and adding 1 wraps to 0: the whole text is then the last
  // level.
  const std::size_t level = packages_key.rfind('\\') + 1;
  const std::string name = platform::LowerAscii(packages_key.substr(level));
  const std::string known = platform::LowerAscii(kKnownLevel);
  // For "Known Packages x64" the 14 characters of the known level are cut and " x64" is kept,
  // giving "Disabled Packages x64". A last level that begins otherwise is replaced whole.
  const std::string suffix = name.rfind(known, 0) == 0
                                 ? std::string(packages_key.substr(level + known.size()))
                                 : std::string();
  return std::string(packages_key.substr(0, level)) + kDisabledLevel + suffix;
}

std::optional<std::string> UserKeyNotToCreate(std::string_view product_key,
                                              std::string_view version_key) {
  const Product* product = FindProduct(product_key, version_key);
  if (!product || IsOriginalProduct(static_cast<std::size_t>(product - kProducts.data()))) {
    return std::nullopt;
  }
  return std::string(product->root_key);
}

std::optional<std::string> PackageCacheKeyFor(std::string_view packages_key,
                                              std::string_view package_path) {
  const std::string wanted = platform::LowerAscii(packages_key);
  for (const Product& product : kProducts) {
    if (product.family != Family::Bds) continue;
    const std::string root = platform::LowerAscii(product.root_key);
    // The whole path must match, in any letter case; the result takes the root's spelling from the
    // table.
    if (wanted == root + platform::LowerAscii(kKnownPackages) ||
        wanted == root + platform::LowerAscii(kKnownPackagesX64)) {
      return std::string(product.root_key) + kPackageCache +
             std::string(platform::FileNameOf(package_path));
    }
  }
  return std::nullopt;
}

}  // namespace ide
