// Changes to the target IDE's settings under HKEY_CURRENT_USER that an
// installation makes: entering a package into the IDE's "Known packages" and
// adding a directory to its library search path.
//
// Each returns what it changed, and the undo functions below take a change back:
// the install log keeps the changes, its rollback and the uninstall undo them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide_keys.h"
#include "ide/path_lists.h"
#include "platform/registry.h"
#include "platform/windows_path.h"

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

// What entering one package changed, filled in as the change goes, so that
// whoever undoes it knows what was done even when a step failed part-way.
struct PackageChange {
  std::string key;         // the Known packages key as composed
  std::string value_name;  // the package's path
  // The value that gave way to the new one (same file name), with its text
  // (empty when it was not text) and, when the text alone does not say what
  // it was (another type, other bytes than WriteString stores), its raw value.
  struct Replaced {
    std::string name;
    std::string data;
    std::optional<platform::RawRegistryValue> raw = std::nullopt;
  };
  std::optional<Replaced> replaced;
  // The IDE's list of disabled packages beside the key (DisabledPackagesKeyFor)
  // and the entries of it for the package's file name that the change took
  // out, so that the IDE loads the package again; undoing puts them back.
  std::string disabled_key;
  std::vector<Replaced> disabled;
  // Key levels that did not exist and were created, outermost first.
  std::vector<std::string> created_keys;
  bool stored = false;  // the value "<package path>" = description was stored
};

// Enters a package into the IDE's package list for its platform
// (PackagesKeyFor): the first value whose file name equals the package's file
// name (without regard to letter case) is removed, then the value
// "<package path>" = description is stored, creating the key if it is missing.
// The IDE's "Disabled Packages" entries for that file name go (they would keep
// the new package from loading), and for the BDS family the IDE's
// "Package Cache\<file name>", which describes the package it replaces.
// `change` is filled in step by step. An IDE without a list for the platform
// is left alone (`change.key` stays empty). Throws platform::RegistryError
// when the key cannot be created, an existing key does not open for writing,
// the value cannot be stored, or the IDE's own key under HKEY_CURRENT_USER is
// missing where only the IDE may make it (UserKeyNotToCreate): then nothing
// is changed.
void RegisterPackage(platform::Registry& registry, std::string_view product_key,
                     std::string_view version_key, const std::string& description,
                     const std::string& package_path, PackageChange& change,
                     Platform platform = Platform::Win32);

// What extending the search path changed: the install log's "registry," line.
struct SearchPathChange {
  std::string key;         // the Library key as composed
  std::string value_name;  // "SearchPath" or "Search Path"
  bool had_value = false;  // the value existed before
  std::string old_path;    // empty when there was none
  std::string new_path;    // old_path + ";" + directory
  std::string directory;   // the added entry
  bool stored = false;     // false when the Library key did not open for writing
  // The old value as stored, when old_path alone does not say what it was
  // (REG_EXPAND_SZ, bytes after a zero, no terminating zero).
  std::optional<platform::RawRegistryValue> old_raw = std::nullopt;
};

// Appends `directory` to the IDE's library search path for the platform
// (LibraryTargetFor) unless it is already one of its entries. Returns the
// change, also when the Library key is missing and nothing could be written
// (stored is then false); nullopt when the entry was there already or the IDE
// has no such platform. The new value is text of the old one's kind: an
// expandable path (REG_EXPAND_SZ) stays expandable, anything else is stored
// as REG_SZ. Throws platform::RegistryError when the old value is not text or
// the new value cannot be stored.
//
// With `ahead_of` (an install directory, ending with a backslash), the entry
// goes in front of the first entry that lies in that directory, so that a
// version installed beside another is found first; with no such entry, or
// none given, it is appended.
std::optional<SearchPathChange> UpdateSearchPath(platform::Registry& registry,
                                                 std::string_view product_key,
                                                 std::string_view version_key,
                                                 const std::string& directory,
                                                 Platform platform = Platform::Win32,
                                                 std::string_view ahead_of = {});

// The same for any ";"-separated path list of the IDE (ide/path_lists.h):
// `directory` is added to the value `target.value_name` of `target.key`,
// recorded as a SearchPathChange with that value's name.
std::optional<SearchPathChange> UpdatePathList(platform::Registry& registry,
                                               const LibraryTarget& target,
                                               const std::string& directory,
                                               std::string_view ahead_of = {});

// Sets the IDE's trigger for rewriting its command-line build settings
// (EnvOptionsTriggerFor) to "1", recorded as a change of that value whose one
// entry is "1", so that undoing it puts back what was there while the IDE has
// not acted on it yet. nullopt when the trigger is set already or the IDE's
// "Globals" key is missing (an IDE that never ran writes those settings from
// the registry at its first start).
std::optional<SearchPathChange> SetEnvOptionsTrigger(platform::Registry& registry,
                                                     const EnvOptionsTrigger& trigger);

// `search_path` without its first entry equal to `directory` (and the
// separator before it, or after it when it is the first entry).
std::string WithoutEntry(std::string_view search_path, std::string_view directory);

// Undoing: each returns nullopt when the change is undone (or was never made),
// else the reason it could not be.
//
// A package: the stored value is deleted, the value it replaced gets its name
// and text back (its raw value, type and bytes, when it has one), and the created key levels are
// deleted while they are empty, innermost first. For the BDS family the IDE's "Package Cache" entry
// for the package goes too, and the cache key itself when nothing else is left in it. The IDE's
// "Disabled Packages" entry for the stored path goes, and the entries the change took out of that
// list come back (while the IDE's key is there).
std::optional<std::string> UndoPackageChange(platform::Registry& registry,
                                             const PackageChange& change);
// A search path: when the value still holds what the change stored, it gets
// its old value back, raw when it was kept so (or is deleted when there was none); otherwise only
// the added entry is taken out, so that entries the user added later stay, and the value keeps
// its kind. A value that no longer holds the entry is left alone.
std::optional<std::string> UndoSearchPathChange(platform::Registry& registry,
                                                const SearchPathChange& change);

}  // namespace ide
