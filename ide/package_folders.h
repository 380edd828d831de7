// Where an IDE compiles its packages to: the folders the destination macros
// "[bpl_dir]" and "[dcp_dir]" name. Each is on the IDE's own PATH, and none
// needs administrator rights to write to. A Win64 package goes into the
// "Win64" subfolder, which a listing line names itself ("[bpl_dir]\win64\...").
#pragma once

#include <optional>
#include <string>

#include "ide/products.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace ide {

struct PackageFolders {
  std::string bpl_dir;  // no trailing backslash; empty when unknown
  std::string dcp_dir;
};

// The Windows folders the BDS family's folders lie in, as the shell names
// them (its known folders). Empty where the shell names none.
struct DocumentFolders {
  std::string common_documents;  // the public documents (all users)
  std::string personal;          // the user's own documents
};

// The folders from the IDE's root directory (classic IDEs: "<root>\Projects\Bpl"
// for both) or, for the BDS family, from the base the IDE itself uses: its
// user's override of that base (`override_base`, see ReadFolderOverride) when
// one is set, else the document folders. Empty where the base is unknown.
// A base given with a trailing backslash gives the same folders as without.
PackageFolders PackageFoldersOf(const Product& product, const std::string& root_dir,
                                const DocumentFolders& documents,
                                const std::optional<std::string>& override_base = std::nullopt);

// The user's override of the BDS family's package base under the IDE's own
// key: "Environment Variables\BDSCOMMONDIR" (2007 on) or "...\BDSPROJECTSDIR"
// (2005, 2006, whose packages go to the projects folder) under
// HKEY_CURRENT_USER. nullopt where none is set (no value, an empty one, a
// classic IDE). "$(BDS)" in it stands for the root directory; a value that
// still names a variable after that ("$(...)" or "%...%") cannot be followed
// and gives "", a base that cannot be found.
std::optional<std::string> ReadFolderOverride(platform::Registry& registry, const Product& product,
                                              const std::string& root_dir);

// The document folders as the shell names them (its known folders).
DocumentFolders KnownDocumentFolders(platform::Environment& environment);

// Whether an installation into the IDE needs package folders that cannot be
// found: an IDE of the BDS family whose "[bpl_dir]" is unknown (no override,
// no documents folder, or an override that cannot be followed). Its packages
// would otherwise land in the root of a drive.
bool PackageFoldersMissing(const Product& product, const PackageFolders& folders);

// The document folders of a typical machine, for the vendor's tool, which
// plans and stages without one.
DocumentFolders TypicalDocumentFolders();

// The document folders as Windows shadows them in the registry for old
// programs, under "Shell Folders" ("Common Documents" for the machine,
// "Personal" for the user). Only where no shell is asked: the checks of an
// installation record, which bound what a record may name.
DocumentFolders ReadDocumentFolders(platform::Registry& registry);

}  // namespace ide
