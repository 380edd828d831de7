// IDE detection and product choice: which IDEs of the table the registry shows
// to be installed, which product choices that enables and preselects, the
// target IDE of a selection, and the warning about an open IDE window.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ide/package_folders.h"
#include "ide/products.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace ide {

// What the registry shows of one product. A classic IDE counts as installed
// only when both its library search path value and its "RootDir" are non-empty
// text; one of the BDS family when its "RootDir" is and its "Personalities"
// name its language.
struct DetectionResult {
  bool search_path_found = false;  // classic IDEs
  bool personality_found = false;  // the BDS family
  bool root_found = false;
  std::string root_directory;      // "RootDir" exactly as read; empty while not found
  PackageFolders package_folders;  // where "[bpl_dir]" and "[dcp_dir]" point

  bool Installed() const { return root_found && (search_path_found || personality_found); }
};

// One result per product, in the order of kProducts.
using DetectionResults = std::array<DetectionResult, kProducts.size()>;

// Probes the registry read-only: the classic C++Builder products first (search
// paths under HKEY_CURRENT_USER, then "RootDir" under HKEY_LOCAL_MACHINE), then
// the classic Delphi products the same way, then the BDS family ("RootDir" and
// "Personalities" under HKEY_LOCAL_MACHINE). A missing key or value, an empty
// text and a value that is not text all count as not found.
DetectionResults DetectInstalledIdes(platform::Registry& registry);

// The state of the product choices that detection leaves: each installed
// product enabled, the others disabled. Selected: the first installed one of
// the radio group in the order of its choices (Delphi before C++Builder, each
// by version); when none there is, the newest installed IDE of the BDS family.
struct ProductChoices {
  std::array<bool, kProducts.size()> enabled{};
  std::optional<std::size_t> selected;  // index into kProducts

  bool AnyEnabled() const;
};
ProductChoices ChoicesFromDetection(const DetectionResults& results);

// "     Borland developers software has not been found. Cancel the installation?    "
// in a confirmation box with OK and Cancel. True when the user answered OK,
// that is chose to cancel the installation.
extern const char* const kNothingFoundMessage;
bool ConfirmCancelWhenNothingFound(platform::Dialogs& dialogs);

// The product key, version key and IDE root directory of a selection.
struct TargetIde {
  std::string product_key;         // "delphi" or "builder"
  std::string version_key;         // "3", "7", "2009", "xe2", "12"...; empty without a selection
  std::string ide_root_dir;        // "RootDir" of the product; possibly empty
  PackageFolders package_folders;  // possibly empty
};
// No selection gives "builder", an empty version key and an empty root.
TargetIde TargetIdeOf(std::optional<std::size_t> selected, const DetectionResults& results);

// The running-IDE check. `titles` are the top-level windows in Z order; the
// first one (the window the search starts from) is not itself examined. The
// warning for the first title after it that begins with "Delphi" or
// "C++Builder" (case-sensitive), or nothing.
extern const char* const kDelphiRunningMessage;
extern const char* const kBuilderRunningMessage;
std::optional<std::string> RunningIdeWarning(const std::vector<std::string>& titles);
// Shows that warning, if any, as a plain message; whether it did.
bool CheckForRunningIde(platform::Desktop& desktop, platform::Dialogs& dialogs);

}  // namespace ide
