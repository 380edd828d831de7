/*
 * Turns a product row, the root directory and the shell's document folders into the two package
 * folders. ReadFolderOverride supplies the base that PackageFoldersOf prefers for the BDS family,
 * and its result has three meanings: nullopt falls through to the document folders, text replaces
 * them, and "" means unknown and leaves both folders empty. PackageFoldersMissing then tells a
 * caller about that last outcome. The registry and the environment are only read here.
 */
#include "ide/package_folders.h"

namespace ide {
namespace {

const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kEnvironmentVariables = "\\Environment Variables";
const char* const kBdsMacro = "$(BDS)";

// "23.0" of "\Software\Embarcadero\BDS\23.0".
std::string VersionLevel(const Product& product) {
  const std::string key = product.root_key;
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole key would come
  // back.
  return key.substr(key.rfind('\\') + 1);
}

// A folder as a base to append "\Bpl" to: "C:\Delphi7\" and "C:\Delphi7" are
// the same folder, and neither may give "C:\Delphi7\\Projects".
std::string WithoutTrailingBackslashes(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

PackageFolders Under(const std::string& base, const char* bpl, const char* dcp) {
  const std::string folder = WithoutTrailingBackslashes(base);
  // A base of nothing but backslashes ends up empty too; appending to it would give "\Bpl" in the
  // root of the current drive.
  if (folder.empty()) return {};
  return {folder + bpl, folder + dcp};
}

// The variable that names the BDS family's package base.
const char* BaseVariable(const Product& product) {
  return product.folders == Folders::UserProjects ? "BDSPROJECTSDIR" : "BDSCOMMONDIR";
}

// No closing mark is looked for, so a half-written variable counts as one as well.
bool NamesAVariable(const std::string& text) {
  return text.find("$(") != std::string::npos || text.find('%') != std::string::npos;
}

}  // namespace

PackageFolders PackageFoldersOf(const Product& product, const std::string& root_dir,
                                const DocumentFolders& documents,
                                const std::optional<std::string>& override_base) {
  if (product.folders == Folders::RootProjects) {
    return Under(root_dir, "\\Projects\\Bpl", "\\Projects\\Bpl");
  }
  // An override that is set but empty also returns here, with empty folders, so the document
  // folders never stand in for a base that cannot be followed.
  if (override_base) {
    return product.folders == Folders::UserProjects ? Under(*override_base, "\\Bpl", "\\Bpl")
                                                    : Under(*override_base, "\\Bpl", "\\Dcp");
  }
  const std::string personal = WithoutTrailingBackslashes(documents.personal);
  const std::string common = WithoutTrailingBackslashes(documents.common_documents);
  switch (product.folders) {
    case Folders::RootProjects:
      break;
    case Folders::UserProjects:
      // The empty check has to come before the append: "" plus the subfolder would no longer look
      // empty to Under.
      return Under(personal.empty() ? "" : personal + "\\Borland Studio Projects", "\\Bpl",
                   "\\Bpl");
    case Folders::RadStudio:
      // For Delphi 2007 the root key ends in "5.0", so "C:\Users\Public\Documents" gives
      // "C:\Users\Public\Documents\RAD Studio\5.0\Bpl".
      return Under(common.empty() ? "" : common + "\\RAD Studio\\" + VersionLevel(product), "\\Bpl",
                   "\\Dcp");
    case Folders::Studio:
      return Under(common.empty() ? "" : common + "\\Embarcadero\\Studio\\" + VersionLevel(product),
                   "\\Bpl", "\\Dcp");
  }
  return {};
}

std::optional<std::string> ReadFolderOverride(platform::Registry& registry, const Product& product,
                                              const std::string& root_dir) {
  if (product.family != Family::Bds) return std::nullopt;
  const std::string key = std::string(product.root_key) + kEnvironmentVariables;
  const platform::RegistryValue value =
      registry.ReadValue(platform::RootKey::CurrentUser, key, BaseVariable(product));
  if (!value.IsText() || value.text.empty()) return std::nullopt;
  std::string base = value.text;
  const std::string root = WithoutTrailingBackslashes(root_dir);
  // Each search resumes behind the inserted root, so a root that itself contained the macro could
  // not loop forever. With an empty root the macro stays in the text, and NamesAVariable rejects
  // it below.
  for (std::size_t at = base.find(kBdsMacro); at != std::string::npos && !root.empty();
       at = base.find(kBdsMacro, at + root.size())) {
    base.replace(at, std::string(kBdsMacro).size(), root);
  }
  if (NamesAVariable(base)) return std::string();
  return base;
}

DocumentFolders KnownDocumentFolders(platform::Environment& environment) {
  return {environment.PublicDocumentsDirectory(), environment.DocumentsDirectory()};
}

bool PackageFoldersMissing(const Product& product, const PackageFolders& folders) {
  // One empty folder is enough to count as missing; a classic IDE is never reported, even with
  // both empty.
  return product.family == Family::Bds && (folders.bpl_dir.empty() || folders.dcp_dir.empty());
}

DocumentFolders TypicalDocumentFolders() {
  return {"C:\\Users\\Public\\Documents", "C:\\Users\\Developer\\Documents"};
}

DocumentFolders ReadDocumentFolders(platform::Registry& registry) {
  const auto text = [&](platform::RootKey root, const char* name) {
    // A missing or non-text value becomes "", which PackageFoldersOf takes as an unknown base.
    const platform::RegistryValue value = registry.ReadValue(root, kShellFolders, name);
    return value.IsText() ? value.text : std::string();
  };
  return {text(platform::RootKey::LocalMachine, "Common Documents"),
          text(platform::RootKey::CurrentUser, "Personal")};
}

}  // namespace ide
