#include "tools/kvlpack/listing_check.h"

#include <utility>

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "archive/message_text.h"
#include "ide/ide_keys.h"
#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {
namespace {

constexpr std::pair<ListingCheck, const char*> kCheckNames[] = {
    {ListingCheck::Tag, "tag"},
    {ListingCheck::Macro, "macro"},
    {ListingCheck::Blanks, "blanks"},
    {ListingCheck::SameFile, "same-file"},
};

// Whether the installer serves an IDE of this product and, when a version is
// given, of that version: the one question the tag check asks the IDE table.
bool ServesIde(std::string_view product, std::optional<std::string_view> version) {
  if (version) return ide::ServesProductVersion(product, *version);
  for (const ide::Product& served : ide::kProducts) {
    if (product == served.product_key) return true;
  }
  return false;
}

bool InstalledBySomeIde(const std::string& field2) {
  for (const ide::Product& product : ide::kProducts) {
    if (archive::BelongsToGroup("1," + field2, product.product_key, product.version_key)) {
      return true;
    }
  }
  return false;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The tag of field 2: from its start to the first "]"; empty when field 2
// does not begin with "[" or has no "]".
std::string_view TagOf(std::string_view field2) {
  const std::size_t close = field2.find(']');
  if (field2.empty() || field2[0] != '[' || close == std::string_view::npos) return {};
  return field2.substr(0, close + 1);
}

// Tags are compared as written: lower case, and "[with_source_files]" in any case.
std::optional<std::string> TagReason(std::string_view field2) {
  const std::string_view tag = TagOf(field2);
  if (tag.empty()) return std::string("the line does not begin with a group tag");
  if (tag == "[common_files]" || archive::LowerAscii(tag) == "[with_source_files]") {
    return std::nullopt;
  }
  const std::string unknown =
      "the group tag " + std::string(tag) +
      " is none the installer knows: [common_files], [common_PRODUCT_files], and "
      "[demo_...], [without_source_...], [with_source_...] as ..._files], ..._PRODUCT_files] "
      "or ..._PRODUCT_VERSION], in lower case";
  const std::string_view inner = tag.substr(1, tag.size() - 2);
  for (const std::string_view group : {"common_", "demo_", "without_source_", "with_source_"}) {
    if (inner.substr(0, group.size()) != group) continue;
    const std::string_view rest = inner.substr(group.size());
    if (rest == "files") return std::nullopt;
    if (EndsWith(rest, "_files")) {
      const std::string_view product = rest.substr(0, rest.size() - 6);
      if (ServesIde(product, std::nullopt)) return std::nullopt;
      return "the group tag " + std::string(tag) + " names a product that no IDE the installer " +
             "serves is (" + std::string(product) + ")";
    }
    const std::size_t underscore = rest.rfind('_');
    if (group == "common_" || underscore == std::string_view::npos) return unknown;
    const std::string_view product = rest.substr(0, underscore);
    const std::string_view version = rest.substr(underscore + 1);
    if (ServesIde(product, version)) return std::nullopt;
    return "the group tag " + std::string(tag) + " names an IDE that the installer does not " +
           "serve (" + std::string(product) + " " + std::string(version) + ")";
  }
  return unknown;
}

// Which macro a written macro is, as the installer tells them apart; empty
// for a text that is none of them.
std::string MacroKind(const std::string& macro) {
  if (macro == "[installpath]" || macro == "[window]" || macro == "[window_sys]" ||
      macro == "[bpl_dir]" || macro == "[dcp_dir]") {
    return macro.substr(1, macro.size() - 2);
  }
  if (EndsWith(macro, "_root_dir]")) return "root_dir";
  return {};
}

// Directories that show in a resolved destination which macro the installer took.
const archive::Directories kMarkedDirectories{"<installpath>\\", "<window>",  "<window_sys>",
                                              "<root_dir>",      "<bpl_dir>", "<dcp_dir>"};

// The macro that the installer takes for the line, found as it finds it.
std::string MacroTaken(const std::string& field2) {
  const archive::Destination destination =
      archive::ResolveDestination("1," + field2, kMarkedDirectories);
  const std::size_t close = destination.path.find('>');
  if (destination.path.empty() || destination.path[0] != '<' || close == std::string::npos) {
    return {};
  }
  return destination.path.substr(1, close - 1);
}

// The installer expects "[tag]\[macro]\path": it drops the one character
// behind each "]" whatever it is, and looks for its macros anywhere behind
// the tag, in a fixed order.
std::optional<std::string> MacroReason(const std::string& field2) {
  const std::size_t tag_end = TagOf(field2).size();
  const std::string taken = MacroTaken(field2);
  if (tag_end == 0 || field2.compare(tag_end, 2, "\\[") != 0) {
    return "no destination macro right after the tag and its \\; the installer takes [" + taken +
           "] from further on and drops what stands before it";
  }
  const std::size_t macro_end = field2.find(']', tag_end + 1);
  const std::string macro = archive::LowerAscii(field2.substr(tag_end + 1, macro_end - tag_end));
  const std::string kind = MacroKind(macro);
  if (kind.empty()) {
    return "the destination macro " + macro +
           " is none the installer knows ([installpath], [window], [window_sys], "
           "[..._root_dir], [bpl_dir], [dcp_dir]); it takes [" +
           taken + "] from further on";
  }
  if (kind != taken) {
    return "the installer takes the line's [" + taken + "], further on, in place of " + macro;
  }
  if (macro_end + 1 < field2.size() && field2[macro_end + 1] != '\\') {
    return "the character behind " + macro + " is not a \\: the installer drops it";
  }
  return std::nullopt;
}

std::optional<std::string> BlanksReason(const std::string& field2) {
  for (std::size_t i = 0; i < field2.size(); ++i) {
    if (field2[i] != ' ') continue;
    const auto marks = [&](std::size_t at) {
      return at < field2.size() && (field2[at] == '\\' || field2[at] == '[' || field2[at] == ']');
    };
    if (marks(i + 1) || (i > 0 && marks(i - 1))) {
      return "a blank next to a \\, [ or ] at character " + std::to_string(i + 1) +
             ": Windows drops blanks at the ends of a name, and the installer reads tags and "
             "macros only without them";
    }
  }
  return std::nullopt;
}

}  // namespace

const char* ListingCheckName(ListingCheck check) {
  for (const auto& [known, name] : kCheckNames) {
    if (known == check) return name;
  }
  return "?";
}

std::optional<ListingCheck> ListingCheckNamed(std::string_view name) {
  for (const auto& [check, known] : kCheckNames) {
    if (name == known) return check;
  }
  return std::nullopt;
}

std::string ListingCheckNames() {
  std::string names;
  const std::size_t count = std::size(kCheckNames);
  for (std::size_t i = 0; i < count; ++i) {
    names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kCheckNames[i].second);
  }
  return names;
}

void ListingChecker::Check(const std::string& field2, std::size_t line_number,
                           const std::string& where, std::vector<std::string>& warnings) {
  // Blanks first: a blank inside a bracket or beside a separator is why a tag
  // or macro is not recognised, and the better thing to say.
  if (auto reason = BlanksReason(field2)) {
    Report(ListingCheck::Blanks, field2, where, *reason, warnings);
  }
  if (auto reason = TagReason(field2)) {
    Report(ListingCheck::Tag, field2, where, *reason, warnings);
  } else if (!InstalledBySomeIde(field2)) {
    Report(ListingCheck::Tag, field2, where,
           "belongs to no group for any IDE; it is never installed", warnings);
  }
  if (auto reason = MacroReason(field2)) {
    Report(ListingCheck::Macro, field2, where, *reason, warnings);
  }
  if (auto reason = SameFileReason(field2, line_number)) {
    Report(ListingCheck::SameFile, field2, where, *reason, warnings);
  }
}

void ListingChecker::Report(ListingCheck check, const std::string& field2, const std::string& where,
                            const std::string& reason, std::vector<std::string>& warnings) const {
  const std::string finding = where + ": " + archive::QuoteForMessage(field2) + ": " + reason;
  if (allowed_.count(check) != 0) {
    warnings.push_back(finding);
    return;
  }
  throw ToolError(finding + " (--allow " + ListingCheckName(check) + " packs it all the same)");
}

// Lines that each IDE installs, compared by the file they write: the
// installer writes a destination in lower case, and Windows would take two
// names that differ only in letter case as one file all the same.
std::optional<std::string> ListingChecker::SameFileReason(const std::string& field2,
                                                          std::size_t line_number) {
  const std::string line = "1," + field2;
  const archive::Destination destination = archive::ResolveDestination(line, kMarkedDirectories);
  if (destination.status != archive::Destination::Status::Resolved ||
      archive::IsFolderLine(destination.path)) {
    return std::nullopt;
  }
  const std::string file = archive::LowerAscii(destination.path);
  std::optional<std::string> reason;
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    const ide::Product& product = ide::kProducts[i];
    if (!archive::BelongsToGroup(line, product.product_key, product.version_key)) continue;
    const auto [first, added] = written_[i].emplace(file, line_number);
    if (!added && !reason) {
      reason = "writes the same file as line " + std::to_string(first->second) + " for " +
               product.caption + " (Windows does not tell letter case apart)";
    }
  }
  return reason;
}

}  // namespace kvlpack
