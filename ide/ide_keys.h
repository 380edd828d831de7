// What the table of IDEs says about one product and version: whether any IDE
// has them, and the registry keys an installation writes for each platform.
// Where no IDE of the table matches (a forced or empty choice), the keys are
// composed the classic way from the product and version keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ide/platforms.h"
#include "ide/products.h"

namespace ide {

// The IDE of the table with this product key (any letter case) and version key.
const Product* FindProduct(std::string_view product_key, std::string_view version_key);
// Whether some IDE of the table has this product and version.
inline bool ServesProductVersion(std::string_view product_key, std::string_view version_key) {
  return FindProduct(product_key, version_key) != nullptr;
}

// "delphi5", "builder10.4": the /IDE= value of an IDE, also how the
// diagnostic log names it.
std::string SwitchValue(const Product& product);

// The key that lists the IDE's packages for a platform: "Known packages" as
// the classic IDEs compose it, "Known Packages" for the BDS family, and
// "Known Packages x64" for the 64-bit IDE. nullopt where the IDE loads no
// packages of that platform: every platform but Win32 and Win64 (the IDE
// runs on those two only).
std::optional<std::string> PackagesKeyFor(std::string_view product_key,
                                          std::string_view version_key, Platform platform);

// The library key and search-path value name for a platform
// ("...\Library\<Platform>" of a studio from XE2 on); nullopt where the IDE
// has no such platform.
struct LibraryTarget {
  std::string key;
  std::string value_name;
};
std::optional<LibraryTarget> LibraryTargetFor(std::string_view product_key,
                                              std::string_view version_key, Platform platform);

// The list of the packages the IDE disabled (after a failed load) beside a
// package list: "Disabled Packages" beside "Known packages", "Disabled
// Packages x64" beside "Known Packages x64"; the same root and letter case.
std::string DisabledPackagesKeyFor(std::string_view packages_key);

// The IDE's own key under HKEY_CURRENT_USER that a package list lies in, when
// the installer must not make it (an IDE of the table after the original
// product page, which makes that key itself at its first start); nullopt
// where the installer makes the missing levels itself.
std::optional<std::string> UserKeyNotToCreate(std::string_view product_key,
                                              std::string_view version_key);

// The BDS family caches what it learnt of each package it loaded under
// "Package Cache\<file name>" beside its package list; the key for a package
// entered into `packages_key`, or nullopt when that list belongs to no IDE of
// the BDS family.
std::optional<std::string> PackageCacheKeyFor(std::string_view packages_key,
                                              std::string_view package_path);

}  // namespace ide
