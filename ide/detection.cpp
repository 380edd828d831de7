#include "ide/detection.h"

namespace ide {
namespace {

const char* const kDelphi = "delphi";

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

DetectionResults DetectInstalledIdes(platform::Registry& registry) {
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
  const DocumentFolders documents = ReadDocumentFolders(registry);
  for (std::size_t i = 0; i < kProducts.size(); ++i) {
    results[i].package_folders =
        PackageFoldersOf(kProducts[i], results[i].root_directory, documents);
  }
  return results;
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
  for (std::size_t i : PreselectionOrder()) {
    if (choices.enabled[i]) {
      choices.selected = i;
      break;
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
  return {product.product_key, product.version_key, results[*selected].root_directory,
          results[*selected].package_folders};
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
