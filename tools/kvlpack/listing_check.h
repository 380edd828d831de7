// The checks `create` makes on a manifest's lines beyond those the installer
// itself refuses: lines that it would install, but not where or as the
// vendor meant. A finding ends the command unless the vendor allows its check
// (`create --allow CHECK`); an allowed finding is a warning.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ide/products.h"

namespace kvlpack {

enum class ListingCheck {
  Tag,       // a group tag that no IDE installs: misspelt, in capitals, an IDE no one has
  Macro,     // the destination macro is not the installer's, or not where it looks first
  Blanks,    // a blank next to a "\" or a bracket, which Windows or the installer drops
  SameFile,  // two lines write one file for some IDE (Windows does not tell case apart)
};

// The name `--allow` takes ("tag", "macro", "blanks", "same-file").
const char* ListingCheckName(ListingCheck check);
std::optional<ListingCheck> ListingCheckNamed(std::string_view name);
// The names, for a usage message: "tag, macro, blanks or same-file".
std::string ListingCheckNames();

using AllowedChecks = std::set<ListingCheck>;

// Checks the lines of one listing in their order. Field 2 of each line has
// passed the installer's own checks (a macro, no ".." segment, a destination
// that Windows can create).
class ListingChecker {
 public:
  explicit ListingChecker(AllowedChecks allowed) : allowed_(std::move(allowed)) {}

  // Checks the next line; `where` is "file:line" for messages. Throws
  // ToolError for a finding whose check is not allowed, naming the line and
  // the reason; an allowed finding is added to `warnings`.
  void Check(const std::string& field2, std::size_t line_number, const std::string& where,
             std::vector<std::string>& warnings);

 private:
  void Report(ListingCheck check, const std::string& field2, const std::string& where,
              const std::string& reason, std::vector<std::string>& warnings) const;
  std::optional<std::string> SameFileReason(const std::string& field2, std::size_t line_number);

  AllowedChecks allowed_;
  // For each IDE: the file each destination names, and the first line that writes it.
  std::array<std::map<std::string, std::size_t>, ide::kProducts.size()> written_;
};

}  // namespace kvlpack
