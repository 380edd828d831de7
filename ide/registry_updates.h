// Changes to the target IDE's settings under HKEY_CURRENT_USER that an
// installation makes: entering a package into the IDE's "Known packages" and
// adding a directory to its library search path.
//
// Neither change is ever undone: the rollback of an installation removes files
// and directories only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/path_text.h"
#include "platform/registry.h"

namespace ide {

// "\Software\Borland\C++Builder\<V>.0\Known packages" when the lower-cased
// product key is "builder", else "\Software\Borland\<P>\<V>.0\Known packages"
// with the product key's letter case kept (so "delphi" with a lower-case d).
std::string KnownPackagesKey(std::string_view product_key, std::string_view version_key);

// "\Software\Borland\Delphi\<V>.0\Library" when the lower-cased product key
// contains "delphi", else "\Software\Borland\C++Builder\<V>.0\Library".
std::string LibraryKey(std::string_view product_key, std::string_view version_key);

// "SearchPath" when the key text holds both "3.0" and "Delphi" (Delphi 3),
// "Search Path" for every other IDE.
std::string SearchPathValueName(std::string_view library_key);

// The file name of a path: the text behind its last backslash or colon.
using platform::FileNameOf;

// Whether `directory` is one of the ";"-separated entries of `search_path`,
// compared whole and with letter case.
bool SearchPathHasEntry(std::string_view search_path, std::string_view directory);

// Enters a package into the IDE's known packages: the first value whose file
// name equals the package's file name (without regard to letter case) is
// removed, then the value "<package path>" = description is stored, creating
// the key if it is missing. Throws platform::RegistryError when the key cannot
// be created, an existing key does not open for writing, or the value cannot be
// stored. Writes nothing into the install log.
void RegisterPackage(platform::Registry& registry, std::string_view product_key,
                     std::string_view version_key, const std::string& description,
                     const std::string& package_path);

// Appends `directory` to the IDE's library search path unless it is already
// one of its entries, and then appends
//   "registry,<library key>,<old>,<new>,<directory>"
// to `install_log`, also when the Library key is missing and nothing could be
// written. Throws platform::RegistryError when the old value is not text or the
// new value cannot be stored.
void UpdateSearchPath(platform::Registry& registry, std::string_view product_key,
                      std::string_view version_key, const std::string& directory,
                      std::vector<std::string>& install_log);

}  // namespace ide
