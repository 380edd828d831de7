#include "ide/registry_updates.h"

#include <algorithm>

namespace ide {
namespace {

using platform::RootKey;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The levels of `key` that do not exist, outermost first.
std::vector<std::string> MissingKeyLevels(platform::Registry& registry, const std::string& key) {
  std::vector<std::string> missing;
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = key.find('\\', at + 1);
    const std::string level = key.substr(0, at);
    if (level.size() > 1 && !registry.KeyExists(RootKey::CurrentUser, level)) {
      missing.push_back(level);
    }
  }
  return missing;
}

// Deletes a key with everything below it; false when something stayed.
bool DeleteKeyTree(platform::Registry& registry, const std::string& key) {
  bool all_gone = true;
  for (const std::string& child : registry.SubKeyNames(RootKey::CurrentUser, key)) {
    all_gone = DeleteKeyTree(registry, key + "\\" + child) && all_gone;
  }
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
    all_gone = registry.DeleteValue(RootKey::CurrentUser, key, name) && all_gone;
  }
  return all_gone && registry.DeleteEmptyKey(RootKey::CurrentUser, key);
}

// The IDE's cache entry for an entered package, and the cache key when that
// leaves it empty.
std::optional<std::string> ForgetCachedPackage(platform::Registry& registry,
                                               const PackageChange& change) {
  const std::optional<std::string> cache = PackageCacheKeyFor(change.key, change.value_name);
  if (!cache || !registry.KeyExists(RootKey::CurrentUser, *cache)) return std::nullopt;
  if (!DeleteKeyTree(registry, *cache)) return "the key " + *cache + " cannot be deleted";
  registry.DeleteEmptyKey(RootKey::CurrentUser, cache->substr(0, cache->rfind('\\')));
  return std::nullopt;
}

// A value read before it is replaced, kept raw when its text alone would not
// put it back as it was.
std::optional<platform::RawRegistryValue> KeptRaw(
    const std::optional<platform::RawRegistryValue>& value) {
  if (!value || platform::IsPlainText(*value)) return std::nullopt;
  return value;
}

bool SameFileName(std::string_view path, const std::string& lower_file_name) {
  return platform::LowerAscii(FileNameOf(path)) == lower_file_name;
}

// A value about to be deleted, as undoing puts it back.
PackageChange::Replaced Kept(platform::Registry& registry, const std::string& key,
                             const std::string& name) {
  const std::optional<platform::RawRegistryValue> old =
      registry.ReadRaw(RootKey::CurrentUser, key, name);
  return PackageChange::Replaced{name, platform::ValueOf(old).text, KeptRaw(old)};
}

void PutBack(platform::Registry& registry, const std::string& key,
             const PackageChange::Replaced& value) {
  if (value.raw) {
    registry.WriteRaw(RootKey::CurrentUser, key, value.name, *value.raw);
  } else {
    registry.WriteString(RootKey::CurrentUser, key, value.name, value.data);
  }
}

// Takes the package's file name out of the IDE's list of disabled packages:
// the IDE disabled an earlier package of that name after it failed to load,
// and would keep the new one from loading too.
void EnableAgain(platform::Registry& registry, const std::string& lower_file_name,
                 PackageChange& change) {
  change.disabled_key = DisabledPackagesKeyFor(change.key);
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, change.disabled_key)) {
    if (!SameFileName(name, lower_file_name)) continue;
    PackageChange::Replaced kept = Kept(registry, change.disabled_key, name);
    if (registry.DeleteValue(RootKey::CurrentUser, change.disabled_key, name)) {
      change.disabled.push_back(std::move(kept));
    }
  }
}

// The IDE's cache of what it learnt of the package it loaded under this file
// name: stale once another package takes the name. Nothing to put back: the
// IDE fills it again when it loads the package.
void DropCachedPackage(platform::Registry& registry, const PackageChange& change) {
  const std::optional<std::string> cache = PackageCacheKeyFor(change.key, change.value_name);
  if (!cache || !registry.KeyExists(RootKey::CurrentUser, *cache)) return;
  if (!DeleteKeyTree(registry, *cache)) {
    throw platform::RegistryError("the key " + *cache + " cannot be deleted");
  }
}

// Undoing: the IDE's entry for the stored path (it disabled the package since)
// goes, and what the change took out of the list comes back.
std::optional<std::string> RestoreDisabled(platform::Registry& registry,
                                           const PackageChange& change) {
  if (change.key.empty()) return std::nullopt;
  // A change read back from a record that does not keep the list's name.
  const std::string key =
      change.disabled_key.empty() ? DisabledPackagesKeyFor(change.key) : change.disabled_key;
  if (change.stored) {
    for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
      if (platform::LowerAscii(name) == platform::LowerAscii(change.value_name)) {
        registry.DeleteValue(RootKey::CurrentUser, key, name);
      }
    }
  }
  if (change.disabled.empty()) return std::nullopt;
  // The list is the IDE's: made again only while the IDE's key holds it.
  const std::string parent = key.substr(0, key.rfind('\\'));
  if (!registry.KeyExists(RootKey::CurrentUser, parent)) return std::nullopt;
  try {
    registry.CreateKey(RootKey::CurrentUser, key);
    for (const PackageChange::Replaced& entry : change.disabled) PutBack(registry, key, entry);
  } catch (const platform::RegistryError& error) {
    return std::string("a disabled package's entry cannot be put back: ") + error.what();
  }
  return std::nullopt;
}

// Stores a search path as text of the kind the value already has: a path
// that holds %VARIABLES% as REG_EXPAND_SZ stays expandable; anything else
// is written as WriteString writes it.
void WriteSearchPath(platform::Registry& registry, const std::string& key,
                     const std::string& value_name, const std::string& path) {
  const std::optional<platform::RawRegistryValue> now =
      registry.ReadRaw(RootKey::CurrentUser, key, value_name);
  if (now && now->type == platform::reg_type::kExpandString) {
    platform::RawRegistryValue expandable = platform::PlainTextValue(path);
    expandable.type = platform::reg_type::kExpandString;
    registry.WriteRaw(RootKey::CurrentUser, key, value_name, expandable);
    return;
  }
  registry.WriteString(RootKey::CurrentUser, key, value_name, path);
}

// The search path with `directory` in front of the first entry that lies in
// `ahead_of` (letter case ignored), or appended after a ";".
std::string WithEntryAdded(const std::string& search_path, const std::string& directory,
                           std::string_view ahead_of) {
  if (!ahead_of.empty()) {
    const std::string folded = platform::LowerAscii(ahead_of);
    std::size_t start = 0;
    while (start <= search_path.size()) {
      const std::size_t end = std::min(search_path.find(';', start), search_path.size());
      if (platform::LowerAscii(search_path.substr(start, end - start)).rfind(folded, 0) == 0) {
        return search_path.substr(0, start) + directory + ";" + search_path.substr(start);
      }
      start = end + 1;
    }
  }
  return search_path + ";" + directory;
}

}  // namespace

std::string KnownPackagesKey(std::string_view product_key, std::string_view version_key) {
  std::string key = "\\Software\\Borland\\";
  if (platform::LowerAscii(product_key) == "builder") {
    key += "C++Builder";
  } else {
    key += product_key;
  }
  key += '\\';
  key += version_key;
  key += ".0\\Known packages";
  return key;
}

std::string LibraryKey(std::string_view product_key, std::string_view version_key) {
  std::string key = "\\Software\\Borland\\";
  key += Contains(platform::LowerAscii(product_key), "delphi") ? "Delphi\\" : "C++Builder\\";
  key += version_key;
  key += ".0\\Library";
  return key;
}

std::string SearchPathValueName(std::string_view library_key) {
  if (Contains(library_key, "3.0") && Contains(library_key, "Delphi")) return "SearchPath";
  return "Search Path";
}

bool SearchPathHasEntry(std::string_view search_path, std::string_view directory) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = search_path.find(';', start);
    const std::string_view entry = search_path.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (entry == directory) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

void RegisterPackage(platform::Registry& registry, std::string_view product_key,
                     std::string_view version_key, const std::string& description,
                     const std::string& package_path, PackageChange& change, Platform platform) {
  change = PackageChange{};
  const std::optional<std::string> packages_key =
      PackagesKeyFor(product_key, version_key, platform);
  if (!packages_key) return;
  const std::string& key = *packages_key;
  if (const std::optional<std::string> user_key = UserKeyNotToCreate(product_key, version_key)) {
    if (!registry.KeyExists(RootKey::CurrentUser, *user_key)) {
      throw platform::RegistryError("the IDE has never been started: its key " + *user_key +
                                    " does not exist, and only the IDE makes it");
    }
  }
  change.key = key;
  change.value_name = package_path;

  // A package that was registered before, from wherever it was installed then,
  // gives way to the new one. Only a value for the very same file name counts:
  // "xmypack.bpl" is another package than "mypack.bpl".
  const std::string file_name = platform::LowerAscii(FileNameOf(package_path));
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
    if (SameFileName(name, file_name)) {
      PackageChange::Replaced kept = Kept(registry, key, name);
      if (registry.DeleteValue(RootKey::CurrentUser, key, name)) change.replaced = std::move(kept);
      break;
    }
  }
  EnableAgain(registry, file_name, change);
  DropCachedPackage(registry, change);

  const bool existed = registry.KeyExists(RootKey::CurrentUser, key);
  if (!existed) {
    change.created_keys = MissingKeyLevels(registry, key);
    registry.CreateKey(RootKey::CurrentUser, key);
  }
  if (!registry.KeyOpensForWrite(RootKey::CurrentUser, key)) {
    if (existed) {
      throw platform::RegistryError("cannot open " + key + " for writing");
    }
    return;  // created but not openable: nothing is stored, and that is no error
  }
  registry.WriteString(RootKey::CurrentUser, key, package_path, description);
  change.stored = true;
}

std::optional<SearchPathChange> UpdateSearchPath(platform::Registry& registry,
                                                 std::string_view product_key,
                                                 std::string_view version_key,
                                                 const std::string& directory, Platform platform,
                                                 std::string_view ahead_of) {
  const std::optional<LibraryTarget> library = LibraryTargetFor(product_key, version_key, platform);
  if (!library) return std::nullopt;
  return UpdatePathList(registry, *library, directory, ahead_of);
}

std::optional<SearchPathChange> UpdatePathList(platform::Registry& registry,
                                               const LibraryTarget& target,
                                               const std::string& directory,
                                               std::string_view ahead_of) {
  SearchPathChange change;
  change.key = target.key;
  change.value_name = target.value_name;
  change.directory = directory;

  if (registry.KeyExists(RootKey::CurrentUser, change.key)) {
    const platform::RegistryValue value =
        registry.ReadValue(RootKey::CurrentUser, change.key, change.value_name);
    if (value.kind == platform::RegistryValue::Kind::NotText) {
      throw platform::RegistryError("the value " + change.value_name + " of " + change.key +
                                    " is not text");
    }
    change.had_value = value.IsText();
    change.old_path = value.text;
    if (change.had_value) {
      change.old_raw =
          KeptRaw(registry.ReadRaw(RootKey::CurrentUser, change.key, change.value_name));
    }
  }
  if (SearchPathHasEntry(change.old_path, directory)) return std::nullopt;

  change.new_path = WithEntryAdded(change.old_path, directory, ahead_of);
  if (registry.KeyOpensForWrite(RootKey::CurrentUser, change.key)) {
    WriteSearchPath(registry, change.key, change.value_name, change.new_path);
    change.stored = true;
  }
  return change;
}

std::optional<SearchPathChange> SetEnvOptionsTrigger(platform::Registry& registry,
                                                     const EnvOptionsTrigger& trigger) {
  const std::string kSet = "1";
  if (!registry.KeyOpensForWrite(RootKey::CurrentUser, trigger.key)) return std::nullopt;
  const platform::RegistryValue value =
      registry.ReadValue(RootKey::CurrentUser, trigger.key, trigger.value_name);
  if (value.IsText() && value.text == kSet) return std::nullopt;
  SearchPathChange change;
  change.key = trigger.key;
  change.value_name = trigger.value_name;
  change.had_value = value.kind != platform::RegistryValue::Kind::Missing;
  change.old_raw = registry.ReadRaw(RootKey::CurrentUser, trigger.key, trigger.value_name);
  if (change.old_raw && platform::IsPlainText(*change.old_raw)) change.old_raw.reset();
  change.old_path = value.text;
  change.new_path = kSet;
  change.directory = kSet;
  registry.WriteString(RootKey::CurrentUser, trigger.key, trigger.value_name, kSet);
  change.stored = true;
  return change;
}

std::string WithoutEntry(std::string_view search_path, std::string_view directory) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = search_path.find(';', start);
    const std::size_t stop = end == std::string_view::npos ? search_path.size() : end;
    if (search_path.substr(start, stop - start) == directory) {
      std::string rest(search_path.substr(0, start));
      if (start > 0) {
        rest.pop_back();  // the separator before the entry
        rest += search_path.substr(stop);
      } else if (end != std::string_view::npos) {
        rest += search_path.substr(stop + 1);  // the first entry: the separator after it
      }
      return rest;
    }
    if (end == std::string_view::npos) return std::string(search_path);
    start = end + 1;
  }
}

std::optional<std::string> UndoPackageChange(platform::Registry& registry,
                                             const PackageChange& change) {
  std::optional<std::string> problem;
  const auto note = [&](std::string what) {
    if (!problem) problem = std::move(what);
  };
  if (change.stored) {
    const platform::RegistryValue now =
        registry.ReadValue(RootKey::CurrentUser, change.key, change.value_name);
    if (now.kind != platform::RegistryValue::Kind::Missing &&
        !registry.DeleteValue(RootKey::CurrentUser, change.key, change.value_name)) {
      note("the value " + change.value_name + " of " + change.key + " cannot be deleted");
    }
  }
  if (change.replaced) {
    try {
      PutBack(registry, change.key, *change.replaced);
    } catch (const platform::RegistryError& error) {
      note(std::string("the former value cannot be put back: ") + error.what());
    }
  }
  if (std::optional<std::string> stuck = RestoreDisabled(registry, change)) note(*stuck);
  if (change.stored) {
    if (std::optional<std::string> stuck = ForgetCachedPackage(registry, change)) note(*stuck);
  }
  for (auto level = change.created_keys.rbegin(); level != change.created_keys.rend(); ++level) {
    if (!registry.DeleteEmptyKey(RootKey::CurrentUser, *level)) break;  // holds something else
  }
  return problem;
}

std::optional<std::string> UndoSearchPathChange(platform::Registry& registry,
                                                const SearchPathChange& change) {
  if (!change.stored) return std::nullopt;
  const platform::RegistryValue now =
      registry.ReadValue(RootKey::CurrentUser, change.key, change.value_name);
  if (!now.IsText() || !SearchPathHasEntry(now.text, change.directory)) return std::nullopt;
  try {
    if (now.text == change.new_path) {
      if (change.old_raw) {
        registry.WriteRaw(RootKey::CurrentUser, change.key, change.value_name, *change.old_raw);
      } else if (change.had_value) {
        registry.WriteString(RootKey::CurrentUser, change.key, change.value_name, change.old_path);
      } else if (!registry.DeleteValue(RootKey::CurrentUser, change.key, change.value_name)) {
        return "the value " + change.value_name + " of " + change.key + " cannot be deleted";
      }
    } else {
      WriteSearchPath(registry, change.key, change.value_name,
                      WithoutEntry(now.text, change.directory));
    }
  } catch (const platform::RegistryError& error) {
    return error.what();
  }
  return std::nullopt;
}

}  // namespace ide
