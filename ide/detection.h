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
#include "platform/file_system.h"
#include "platform/registry.h"

namespace ide {

// What the registry shows of one product. A classic IDE of the original
// product page counts as installed only when both its library search path
// value and its "RootDir" are non-empty text. Every later IDE also needs its
// program (the "App" value under HKEY_LOCAL_MACHINE names an existing file):
// Delphi 7 and C++Builder 6 their search path too, unless they were never
// started; one of the BDS family its language among the "Personalities".
struct DetectionResult {
  bool search_path_found = false;  // classic IDEs
  bool personality_found = false;  // the BDS family
  bool root_found = false;
  bool program_found = false;   // later IDEs: "App" names an existing file
  bool user_key_found = false;  // the IDE's key under HKEY_CURRENT_USER exists
  bool ide64_found = false;     // the 64-bit IDE: "<root>\bin64\bds.exe" exists
  bool installed = false;
  // Installed but never started under this account: it has no key of its own
  // under HKEY_CURRENT_USER yet, which the installer never makes. Never set
  // for the IDEs of the original product page.
  bool never_started = false;
  std::string root_directory;      // "RootDir" exactly as read; empty while not found
  PackageFolders package_folders;  // where "[bpl_dir]" and "[dcp_dir]" point

  bool Installed() const { return installed; }
};

// One result per product, in the order of kProducts.
using DetectionResults = std::array<DetectionResult, kProducts.size()>;

// Probes the machine read-only: the classic C++Builder products first (search
// paths under HKEY_CURRENT_USER, then "RootDir" under HKEY_LOCAL_MACHINE), then
// the classic Delphi products the same way, then the BDS family ("RootDir" and
// "Personalities" under HKEY_LOCAL_MACHINE). A missing key or value, an empty
// text and a value that is not text all count as not found. The programs are
// looked for in `files`; the package folders build on `documents` (the
// shell's known folders) unless the IDE's user overrides their base.
DetectionResults DetectInstalledIdes(platform::Registry& registry, platform::FileSystem& files,
                                     const DocumentFolders& documents);
// The same without a file system, for bounding what an installation record
// may name: every program counts as present, and the document folders are
// those the registry shadows (ReadDocumentFolders).
DetectionResults DetectInstalledIdes(platform::Registry& registry);

// Whether an installation into the IDE of the table at `index` would have to
// make the IDE's own key under HKEY_CURRENT_USER, which only the IDE may make
// (at its first start): a later IDE whose key is missing, detected or not.
bool NeedsFirstStart(std::size_t index, const DetectionResult& result);

// The state of the product choices that detection leaves: each installed
// product enabled, the others disabled. Selected: the first installed one of
// the radio group in the order of its choices (Delphi before C++Builder, each
// by version); when none there is, the newest installed IDE of the BDS family.
// An IDE that was never started is passed over for the selection while any
// other is installed.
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
  // Detection found the IDE's version (12 Athens, 13 Florence) without its
  // 64-bit IDE ("bin64\bds.exe"; 12.0 to 12.2 have none): no package goes
  // into "Known Packages x64". A target named without detection (a vendor's
  // staging, /FORCE) keeps the version's list.
  bool ide64_missing = false;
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
