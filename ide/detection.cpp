#include "ide/detection.h"

namespace ide {
namespace {

const char* const kDelphi = "delphi";
const char* const kAppValue = "App";
const char* const kBin64Program = "\\bin64\\bds.exe";

// A probe finds something only in a non-empty text value; a key that does not
// open, a missing value and a value of another type find nothing.
std::optional<std::string> ProbeText(platform::Registry& registry, platform::RootKey root,
                                     const char* key, const char* value_name) {
  if (!registry.KeyExists(root, key)) return std::nullopt;
  const platform::RegistryValue value = registry.ReadValue(root, key, value_name);
  if (!value.IsText() || value.text.empty()) return std::nullopt;
  return value.text;
}

void ProbeProduct(platform::Registry& registry, const Product& product, DetectionResult& result) {
  result = DetectionResult{};
  if (ProbeText(registry, platform::RootKey::CurrentUser, product.search_path_key,
                product.search_path_value)) {
    result.search_path_found = true;
  }
}

void ProbeRoot(platform::Registry& registry, const Product& product, DetectionResult& result) {
  if (auto root =
          ProbeText(registry, platform::RootKey::LocalMachine, product.root_key, kRootDirValue)) {
    result.root_found = true;
    result.root_directory = *root;
  }
}

bool IsDelphi(const Product& product) { return std::string(product.product_key) == kDelphi; }

bool IsClassic(const Product& product) { return product.family == Family::Classic; }

// A BDS installation names the languages it has among its "Personalities".
void ProbePersonality(platform::Registry& registry, const Product& product,
                      DetectionResult& result) {
  const std::string key = std::string(product.root_key) + "\\Personalities";
  if (ProbeText(registry, platform::RootKey::LocalMachine, key.c_str(), product.personality)) {
    result.personality_found = true;
  }
}

// The later IDEs: the program that "App" names must exist (without a file
// system, as when a record is checked, it is taken as present), and the
// 64-bit IDE only where its own program lies beside the root's "bin".
void ProbeProgram(platform::Registry& registry, platform::FileSystem* files, const Product& product,
                  DetectionResult& result) {
  const std::optional<std::string> app =
      ProbeText(registry, platform::RootKey::LocalMachine, product.root_key, kAppValue);
  result.program_found = app && (files == nullptr || files->FileExists(*app));
  if (!product.ide64 || !result.root_found) return;
  std::string bin64 = result.root_directory;  // "C:\Studio\" or "C:\Studio"
  while (!bin64.empty() && bin64.back() == '\\') bin64.pop_back();
  bin64 += kBin64Program;
  result.ide64_found = files == nullptr || files->FileExists(bin64);
}

// Whether a product counts as installed, from what its probes found.
bool Installed(std::size_t index, const DetectionResult& result) {
  const Product& product = kProducts[index];
  if (IsOriginalProduct(index)) return result.root_found && result.search_path_found;
  if (!result.root_found || !result.program_found) return false;
  if (IsClassic(product)) return result.search_path_found || !result.user_key_found;
  return result.personality_found;
}

DetectionResults Detect(platform::Registry& registry, platform::FileSystem* files,
                        const DocumentFolders& documents) {
  DetectionResults results;
  // The C++Builder products are probed before the Delphi products, each group
  // search paths first, then root directories.
  for (bool delphi : {false, true}) {
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      const Product& product = kProducts[i];
      if (IsClassic(product) && IsDelphi(product) == delphi) {
        ProbeProduct(registry, product, results[i]);
      }
    }
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      const Product& product = kProducts[i];
      if (IsClassic(product) && IsDelphi(product) == delphi) {
        ProbeRoot(registry, product, results[i]);
      }
    }
  }
  for (std::size_t i = 0; i < kProducts.size(); ++i) {
    if (IsClassic(kProducts[i])) continue;
    results[i] = DetectionResult{};
    ProbeRoot(registry, kProducts[i], results[i]);
    if (results[i].root_found) ProbePersonality(registry, kProducts[i], results[i]);
    // A studio's setup writes its root with a trailing backslash, which
    // "..._root_dir]" would double.
    std::string& root = results[i].root_directory;
    if (root.size() > 3 && root.back() == '\\') root.pop_back();
  }
  for (std::size_t i = 0; i < kProducts.size(); ++i) {
    const Product& product = kProducts[i];
    DetectionResult& result = results[i];
    result.user_key_found = registry.KeyExists(platform::RootKey::CurrentUser, product.root_key);
    if (!IsOriginalProduct(i)) ProbeProgram(registry, files, product, result);
    result.installed = Installed(i, result);
    result.never_started = result.installed && NeedsFirstStart(i, result);
    result.package_folders =
        PackageFoldersOf(product, result.root_directory, documents,
                         ReadFolderOverride(registry, product, result.root_directory));
  }
  return results;
}

// The radio group's choices in the order of the preselection: Delphi before
// C++Builder, each by version; then the BDS family, newest first.
std::vector<std::size_t> PreselectionOrder() {
  std::vector<std::size_t> order;
  for (bool delphi : {true, false}) {
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
      if (IsClassic(kProducts[i]) && IsDelphi(kProducts[i]) == delphi) order.push_back(i);
    }
  }
  for (std::size_t i = 0; i < kProducts.size(); ++i) {
    if (!IsClassic(kProducts[i])) order.push_back(i);
  }
  return order;
}

}  // namespace

const char* const kNothingFoundMessage =
    "     Borland developers software has not been found. Cancel the installation?    ";
const char* const kDelphiRunningMessage =
    "You might have Delphi or C++Builder running. Please close this so that the installer can "
    "set the Search Path.";
const char* const kBuilderRunningMessage =
    "You have C++Builder running. Please close C++Builder so that the installer can set the "
    "Search Path.";

DetectionResults DetectInstalledIdes(platform::Registry& registry, platform::FileSystem& files,
                                     const DocumentFolders& documents) {
  return Detect(registry, &files, documents);
}

DetectionResults DetectInstalledIdes(platform::Registry& registry) {
  return Detect(registry, nullptr, ReadDocumentFolders(registry));
}

bool NeedsFirstStart(std::size_t index, const DetectionResult& result) {
  return !IsOriginalProduct(index) && !result.user_key_found;
}

bool ProductChoices::AnyEnabled() const {
  for (bool on : enabled) {
    if (on) return true;
  }
  return false;
}

ProductChoices ChoicesFromDetection(const DetectionResults& results) {
  ProductChoices choices;
  for (std::size_t i = 0; i < results.size(); ++i) choices.enabled[i] = results[i].Installed();
  // One that can be installed into comes first; a never-started one only
  // when it is all there is, so that its Next says what to do.
  for (bool started : {true, false}) {
    for (std::size_t i : PreselectionOrder()) {
      if (choices.enabled[i] && results[i].never_started != started) {
        choices.selected = i;
        return choices;
      }
    }
  }
  return choices;
}

bool ConfirmCancelWhenNothingFound(platform::Dialogs& dialogs) {
  return dialogs.Ask(platform::Question::NothingFound, platform::DialogKind::Confirm,
                     kNothingFoundMessage,
                     platform::DialogButtons::OkCancel) == platform::DialogAnswer::Ok;
}

TargetIde TargetIdeOf(std::optional<std::size_t> selected, const DetectionResults& results) {
  if (!selected || *selected >= kProducts.size()) return {"builder", "", ""};
  const Product& product = kProducts[*selected];
  const DetectionResult& found = results[*selected];
  return {product.product_key, product.version_key, found.root_directory, found.package_folders,
          product.ide64 && !found.ide64_found};
}

std::optional<std::string> RunningIdeWarning(const std::vector<std::string>& titles) {
  for (std::size_t i = 1; i < titles.size(); ++i) {
    if (titles[i].rfind("Delphi", 0) == 0) return std::string(kDelphiRunningMessage);
    if (titles[i].rfind("C++Builder", 0) == 0) return std::string(kBuilderRunningMessage);
  }
  return std::nullopt;
}

bool CheckForRunningIde(platform::Desktop& desktop, platform::Dialogs& dialogs) {
  const std::optional<std::string> warning = RunningIdeWarning(desktop.TopLevelWindowTitles());
  if (warning) dialogs.Show(platform::DialogKind::Plain, *warning, platform::DialogButtons::Ok);
  return warning.has_value();
}

}  // namespace ide
