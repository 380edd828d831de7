#include "archive/group_tag.h"

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "archive/message_text.h"
#include "ide/ide_keys.h"

namespace archive {
namespace {

const char* const kVersionedGroups[] = {"[demo_", "[without_source_", "[with_source_"};

// The product and version that a one-version tag names.
struct TagTarget {
  std::string product;
  std::string version;
};

// What a tag with a versioned group's prefix names: nullopt for "..._files]"
// and "..._<product>_files]"; an empty product for a tag of no known form.
std::optional<TagTarget> TargetOfTag(std::string_view tag, std::string_view prefix) {
  const std::string rest(tag.substr(prefix.size(), tag.size() - prefix.size() - 1));
  if (rest == "files") return std::nullopt;
  for (const char* product : {"delphi", "builder"}) {
    const std::string head = std::string(product) + "_";
    if (rest.compare(0, head.size(), head) != 0) continue;
    const std::string version = rest.substr(head.size());
    if (version == "files") return std::nullopt;
    return TagTarget{product, version};
  }
  return TagTarget{};
}

}  // namespace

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
  if (target && !ide::ServesProductVersion(target->product, target->version)) {
    if (target->product.empty()) {
      return "the group tag " + quoted +
             " has no known form: want ..._files], ..._delphi_files] or ..._delphi_<version>] "
             "(and the same for builder); no IDE would install the line";
    }
    return "the group tag " + quoted + " names " + target->product + " " + target->version +
           ", which no IDE the installer serves has; no IDE would install the line";
  }

  const std::string line = "1," + std::string(field2);
  const Destination destination = ResolveDestination(line, ShortestDirectories());
  if (destination.status != Destination::Status::Resolved) return std::nullopt;
  const bool registered = IsPackageLine(destination.path) || IsSearchPathLine(destination.path);
  if (!registered || PlatformOfLine(line) != ide::Platform::Win64) return std::nullopt;
  const ide::Product* product =
      versioned_group && target ? ide::FindProduct(target->product, target->version) : nullptr;
  if (product && *product->win64_library_key != '\0') return std::nullopt;
  return "the Win64 line " + QuoteForMessage(field2) +
         " must carry the group tag of one IDE version with the Win64 platform (XE2 or later, "
         "e.g. [with_source_delphi_12]), so that no IDE without it installs the line";
}

}  // namespace archive
