// Where an IDE compiles its packages to: the folders the destination macros
// "[bpl_dir]" and "[dcp_dir]" name. Each is on the IDE's own PATH, and none
// needs administrator rights to write to. A Win64 package goes into the
// "Win64" subfolder, which a listing line names itself ("[bpl_dir]\win64\...").
#pragma once

#include <string>

#include "ide/products.h"
#include "platform/registry.h"

namespace ide {

struct PackageFolders {
  std::string bpl_dir;  // no trailing backslash; empty when unknown
  std::string dcp_dir;
};

// The Windows folders the BDS family's folders lie in.
struct DocumentFolders {
  std::string common_documents;  // the public documents (all users)
  std::string personal;          // the user's own documents
};

// The folders from the IDE's root directory (classic IDEs: "<root>\Projects\Bpl"
// for both) or the document folders (the BDS family); empty where the folder
// they build on is empty.
PackageFolders PackageFoldersOf(const Product& product, const std::string& root_dir,
                                const DocumentFolders& documents);

// The document folders of a typical machine, for the vendor's tool, which
// plans and stages without one.
DocumentFolders TypicalDocumentFolders();

// The document folders as Windows records them under "Shell Folders"
// ("Common Documents" for the machine, "Personal" for the user).
DocumentFolders ReadDocumentFolders(platform::Registry& registry);

}  // namespace ide
