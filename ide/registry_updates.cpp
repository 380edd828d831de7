#include "ide/registry_updates.h"

namespace ide {
namespace {

using platform::RootKey;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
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
                     const std::string& package_path) {
  const std::string key = KnownPackagesKey(product_key, version_key);

  // A package that was registered before, from wherever it was installed then,
  // gives way to the new one. Only a value for the very same file name counts:
  // "xmypack.bpl" is another package than "mypack.bpl".
  const std::string file_name = platform::LowerAscii(FileNameOf(package_path));
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
    if (platform::LowerAscii(FileNameOf(name)) == file_name) {
      registry.DeleteValue(RootKey::CurrentUser, key, name);
      break;
    }
  }

  const bool existed = registry.KeyExists(RootKey::CurrentUser, key);
  if (!existed) registry.CreateKey(RootKey::CurrentUser, key);
  if (!registry.KeyOpensForWrite(RootKey::CurrentUser, key)) {
    if (existed) {
      throw platform::RegistryError("cannot open " + key + " for writing");
    }
    return;  // created but not openable: nothing is stored, and that is no error
  }
  registry.WriteString(RootKey::CurrentUser, key, package_path, description);
}

void UpdateSearchPath(platform::Registry& registry, std::string_view product_key,
                      std::string_view version_key, const std::string& directory,
                      std::vector<std::string>& install_log) {
  const std::string key = LibraryKey(product_key, version_key);
  const std::string value_name = SearchPathValueName(key);

  std::string old_path;
  if (registry.KeyExists(RootKey::CurrentUser, key)) {
    const platform::RegistryValue value = registry.ReadValue(RootKey::CurrentUser, key, value_name);
    if (value.kind == platform::RegistryValue::Kind::NotText) {
      throw platform::RegistryError("the value " + value_name + " of " + key + " is not text");
    }
    old_path = value.text;
  }
  if (SearchPathHasEntry(old_path, directory)) return;

  const std::string new_path = old_path + ";" + directory;
  if (registry.KeyOpensForWrite(RootKey::CurrentUser, key)) {
    registry.WriteString(RootKey::CurrentUser, key, value_name, new_path);
  }
  install_log.push_back("registry," + key + "," + old_path + "," + new_path + "," + directory);
}

}  // namespace ide
