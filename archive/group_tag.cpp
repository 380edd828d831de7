/*
 * Reads the group tag at the front of field 2 and answers two questions with it. IdeTargetProblem
 * takes a bare field 2 and words the reason why its tag, path lists or platform fit no IDE;
 * IdeNamedByTag takes a whole line and gives the one IDE its tag names, which ServedIdesOf gathers
 * over a listing. Both match the same prefixes and leave the rest of the tag to TargetOfTag.
 * Nothing is kept between calls, and products are passed around as pointers into the IDE table.
 */
#include "archive/group_tag.h"

#include <vector>

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "archive/message_text.h"
#include "ide/ide_keys.h"
#include "ide/path_lists.h"

namespace archive {
namespace {

// None of these is the beginning of another, so a tag matches one at most and their order does not
// matter.
const char* const kVersionedGroups[] = {"[demo_", "[without_source_", "[with_source_"};

// The product and version that a one-version tag names.
struct TagTarget {
  std::string product;
  std::string version;
};

// What a tag with a versioned group's prefix names: nullopt for "..._files]"
// and "..._<product>_files]"; an empty product for a tag of no known form.
std::optional<TagTarget> TargetOfTag(std::string_view tag, std::string_view prefix) {
  // Cuts off the prefix and the closing bracket: "[demo_delphi_12]" has 16 characters, the prefix
  // 6, so 9 remain, "delphi_12". The tag must start with the prefix and end in "]"; no prefix
  // holds a "]", so the length cannot wrap below zero.
  const std::string rest(tag.substr(prefix.size(), tag.size() - prefix.size() - 1));
  if (rest == "files") return std::nullopt;
  for (const char* product : {"delphi", "builder"}) {
    const std::string head = std::string(product) + "_";
    if (rest.compare(0, head.size(), head) != 0) continue;
    const std::string version = rest.substr(head.size());
    if (version == "files") return std::nullopt;
    // The version is taken as it stands, even when empty or unknown; callers look it up in the
    // table.
    return TagTarget{product, version};
  }
  return TagTarget{};
}

// A line whose marker names other path lists: a reader of the original
// listing rules would write a file by the marker's name, and an IDE without
// the lists could do nothing with it, so the line names the one IDE version
// that keeps every list it names for its platform.
std::optional<std::string> PathListProblem(std::string_view field2,
                                           const std::vector<ide::PathList>& lists,
                                           ide::Platform platform, const ide::Product* product) {
  // The first list that is not kept decides the message. Without a product no list counts as kept,
  // so any path-list line is then refused.
  for (const ide::PathList list : lists) {
    const bool kept = product && !ide::PathListTargetsFor(product->product_key,
                                                          product->version_key, platform, list)
                                      .empty();
    if (kept) continue;
    const std::string lacking = product ? std::string(product->caption) + " keeps no " +
                                              ide::PathListName(list) + " for " +
                                              ide::PlatformKeyName(platform) + "; "
                                        : std::string();
    return "the " + std::string(ide::PathListName(list)) + " line " + QuoteForMessage(field2) +
           ": " + lacking +
           "it must carry the group tag of one IDE version that keeps that list for the line's "
           "platform (the C++ paths: C++Builder 2007 or later, e.g. [with_source_builder_12]; "
           "the browsing and debug DCU paths: Delphi or C++Builder 2005 or later), so that no "
           "other IDE installs the line";
  }
  return std::nullopt;
}

}  // namespace

// The checks run from the general to the special: the tag itself, then path lists, then packages
// and search paths. A field without a bracketed tag at its start gives nullopt, as does one whose
// destination does not resolve: neither is judged here.
std::optional<std::string> IdeTargetProblem(std::string_view field2) {
  const std::size_t close = field2.find(']');
  if (field2.empty() || field2[0] != '[' || close == std::string_view::npos) return std::nullopt;
  const std::string_view tag = field2.substr(0, close + 1);
  std::optional<TagTarget> target;
  bool versioned_group = false;
  for (const char* prefix : kVersionedGroups) {
    if (tag.compare(0, std::string_view(prefix).size(), prefix) != 0) continue;
    versioned_group = true;
    target = TargetOfTag(tag, prefix);
  }
  const std::string quoted = QuoteForMessage(tag);
  // No target means a tag open to several versions or without a versioned prefix, which has
  // nothing to look up. This stands before the destination is resolved, so a wrong tag is reported
  // for every kind of file.
  if (target && !ide::ServesProductVersion(target->product, target->version)) {
    if (target->product.empty()) {
      return "the group tag " + quoted +
             " has no known form: want ..._files], ..._delphi_files] or ..._delphi_<version>] "
             "(and the same for builder); no IDE would install the line";
    }
    return "the group tag " + quoted + " names " + target->product + " " + target->version +
           ", which no IDE the installer serves has; no IDE would install the line";
  }

  // The functions below expect a whole listing line, so a dummy size of 1 makes this text its
  // field 2.
  const std::string line = "1," + std::string(field2);
  const Destination destination = ResolveDestination(line, ShortestDirectories());
  if (destination.status != Destination::Status::Resolved) return std::nullopt;
  const ide::Platform platform = PlatformOfLine(line);
  // Stays null for tags such as "[demo_files]" or "[demo_delphi_files]", which leave the version
  // open; the checks below then ask for a one-version tag.
  const ide::Product* product =
      versioned_group && target ? ide::FindProduct(target->product, target->version) : nullptr;
  const std::vector<ide::PathList> lists = PathListsOf(destination.path);
  // Must come before the Win32 exit below, since a path-list line needs a fitting one-version tag
  // on Win32 too.
  if (!lists.empty()) return PathListProblem(field2, lists, platform, product);
  const bool registered = IsPackageLine(destination.path) || IsSearchPathLine(destination.path);
  if (!registered || platform == ide::Platform::Win32) return std::nullopt;
  if (product && ide::HasPlatform(*product, platform)) return std::nullopt;
  if (platform == ide::Platform::Win64) {
    return "the Win64 line " + QuoteForMessage(field2) +
           " must carry the group tag of one IDE version with the Win64 platform (XE2 or later, "
           "e.g. [with_source_delphi_12]), so that no IDE without it installs the line";
  }
  const std::string name = ide::PlatformKeyName(platform);
  const std::string lacking =
      product ? std::string(product->caption) + " has no " + name + " platform; " : std::string();
  return "the " + name + " line " + QuoteForMessage(field2) + ": " + lacking +
         "it must carry the group tag of one IDE version with the " + name + " platform (" +
         ide::FirstIdeWith(platform) +
         " or later), so that no IDE without it installs the line nor puts it on Win32";
}

}  // namespace archive

namespace archive {

const ide::Product* IdeNamedByTag(std::string_view line) {
  const std::string field2 = CommaField(line, 2);
  const std::size_t close = field2.find(']');
  if (field2.empty() || field2[0] != '[' || close == std::string::npos) return nullptr;
  // A view into the local field2, valid only inside this function; TargetOfTag copies what it
  // keeps. The comparison heeds letter case, so "[Demo_delphi_12]" names no IDE.
  const std::string_view tag = std::string_view(field2).substr(0, close + 1);
  for (const char* prefix : kVersionedGroups) {
    if (tag.compare(0, std::string_view(prefix).size(), prefix) != 0) continue;
    const std::optional<TagTarget> target = TargetOfTag(tag, prefix);
    if (target && !target->product.empty()) {
      return ide::FindProduct(target->product, target->version);
    }
  }
  return nullptr;
}

bool ServedIdes::Serves(const ide::Product& product) const {
  if (every) return true;
  for (const ide::Product* served : named) {
    // Compares addresses, not contents: the caller must pass the table's own element, as a copy
    // would not be found.
    if (served == &product) return true;
  }
  return false;
}

ServedIdes ServedIdesOf(const std::vector<std::string_view>& lines) {
  std::vector<bool> named(ide::kProducts.size(), false);
  for (const std::string_view line : lines) {
    if (const ide::Product* product = IdeNamedByTag(line)) {
      // The pointer's distance from the table's start is its index. Marking first and collecting
      // afterwards drops duplicates and gives table order: lines naming entries 4, 1 and 4 yield
      // entries 1 and 4.
      named[static_cast<std::size_t>(product - ide::kProducts.data())] = true;
    }
  }
  ServedIdes served;
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    if (named[i]) served.named.push_back(&ide::kProducts[i]);
  }
  // Also true for an empty listing, as no line names an IDE there.
  served.every = served.named.empty();
  return served;
}

std::string ServedIdesText(const ServedIdes& served) {
  if (served.every) return "every IDE (no line names one IDE version)";
  std::string text;
  for (const ide::Product* product : served.named) {
    if (!text.empty()) text += ", ";
    text += ide::SwitchValue(*product);
  }
  return text;
}

}  // namespace archive
