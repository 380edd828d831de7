#include "ide/package_folders.h"

namespace ide {
namespace {

const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// "23.0" of "\Software\Embarcadero\BDS\23.0".
std::string VersionLevel(const Product& product) {
  const std::string key = product.root_key;
  return key.substr(key.rfind('\\') + 1);
}

PackageFolders Under(const std::string& base, const char* bpl, const char* dcp) {
  if (base.empty()) return {};
  return {base + bpl, base + dcp};
}

}  // namespace

PackageFolders PackageFoldersOf(const Product& product, const std::string& root_dir,
                                const DocumentFolders& documents) {
  switch (product.folders) {
    case Folders::RootProjects:
      return Under(root_dir, "\\Projects\\Bpl", "\\Projects\\Bpl");
    case Folders::UserProjects:
      return Under(
          documents.personal.empty() ? "" : documents.personal + "\\Borland Studio Projects",
          "\\Bpl", "\\Bpl");
    case Folders::RadStudio:
      return Under(documents.common_documents.empty()
                       ? ""
                       : documents.common_documents + "\\RAD Studio\\" + VersionLevel(product),
                   "\\Bpl", "\\Dcp");
    case Folders::Studio:
      return Under(
          documents.common_documents.empty()
              ? ""
              : documents.common_documents + "\\Embarcadero\\Studio\\" + VersionLevel(product),
          "\\Bpl", "\\Dcp");
  }
  return {};
}

DocumentFolders TypicalDocumentFolders() {
  return {"C:\\Users\\Public\\Documents", "C:\\Users\\Developer\\Documents"};
}

DocumentFolders ReadDocumentFolders(platform::Registry& registry) {
  const auto text = [&](platform::RootKey root, const char* name) {
    const platform::RegistryValue value = registry.ReadValue(root, kShellFolders, name);
    return value.IsText() ? value.text : std::string();
  };
  return {text(platform::RootKey::LocalMachine, "Common Documents"),
          text(platform::RootKey::CurrentUser, "Personal")};
}

}  // namespace ide
