/*
 * Determines whether a package is meant for design time, run time or both, and whether it belongs
 * in the IDE's package list. PackageKindOf asks two sources in order: a marker field in the
 * listing line, then the flags in the binary's PACKAGEINFO resource. The remaining functions turn
 * the resulting kind into a decision, a role word and a reason, so a new kind has to be considered
 * in each of them.
 */
#include "archive/package_kind.h"

#include <algorithm>

#include "archive/byte_view.h"
#include "archive/data_file.h"
#include "archive/pe_file.h"

namespace archive {
namespace {

constexpr std::uint32_t kDesignOnlyFlag = 0x00000002;  // pfDesignOnly
constexpr std::uint32_t kRunOnlyFlag = 0x00000004;     // pfRunOnly
constexpr std::uint32_t kModuleTypeMask = 0xC0000000;  // pfModuleTypeMask
constexpr std::uint32_t kPackageModule = 0x40000000;   // pfPackageModule
constexpr std::string_view kPackageInfoName = "PACKAGEINFO";

}  // namespace

std::string PackageMarkerField(PackageMarker marker) {
  return std::string(kPackageMarkerPrefix) +
         (marker == PackageMarker::kDesign ? "design" : "runtime");
}

std::optional<PackageMarker> PackageMarkerOf(std::string_view line) {
  std::size_t start = 0;
  // Skips the first two comma fields, so a marker is looked for from the third on. A line with
  // fewer than two commas has none.
  for (int field = 1; field <= 2; ++field) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
  // With no comma left, min gives the line's size, and start then passes it and ends the loop. The
  // "<=" still admits an empty last field.
  while (start <= line.size()) {
    const std::size_t comma = std::min(line.find(',', start), line.size());
    std::string_view field = line.substr(start, comma - start);
    // Trimmed as a comma field is: characters below 33 at either end go.
    while (!field.empty() && static_cast<unsigned char>(field.front()) < 33) field.remove_prefix(1);
    while (!field.empty() && static_cast<unsigned char>(field.back()) < 33) field.remove_suffix(1);
    if (field.size() >= kPackageMarkerPrefix.size() &&
        LowerAscii(field.substr(0, kPackageMarkerPrefix.size())) == kPackageMarkerPrefix) {
      const std::string marker = LowerAscii(field);
      if (marker == PackageMarkerField(PackageMarker::kDesign)) return PackageMarker::kDesign;
      if (marker == PackageMarkerField(PackageMarker::kRuntime)) return PackageMarker::kRuntime;
      // The first field with the prefix decides. An unknown word behind it counts as no marker,
      // even if a valid one follows, and PackageKindOf then falls back to the binary.
      return std::nullopt;
    }
    start = comma + 1;
  }
  return std::nullopt;
}

std::optional<PackageKind> ReadPackageInfoKind(const std::vector<std::uint8_t>& file) {
  const auto layout = ReadPeLayout(file.data(), file.size());
  if (!layout) return std::nullopt;
  const auto resource = FindPeResource(file, *layout, kResourceTypeRcData, kPackageInfoName);
  if (!resource) return std::nullopt;
  std::uint32_t flags = 0;
  try {
    flags = ByteView(file).Slice(resource->data_offset, resource->size).Le32(0);
  } catch (const OutOfBytes&) {
    return std::nullopt;  // shorter than its flags word
  }
  // The two top bits hold the module type as one value, so they are compared under the mask and
  // not tested singly. Flags of 0x40000000 pass and give design and runtime, 0x40000004 gives
  // run-only; with both low bits set, design-only wins because it is tested first.
  if ((flags & kModuleTypeMask) != kPackageModule) return std::nullopt;
  if (flags & kDesignOnlyFlag) return PackageKind::kDesignOnly;
  if (flags & kRunOnlyFlag) return PackageKind::kRunOnly;
  return PackageKind::kDesignAndRuntime;
}

PackageKind PackageKindOf(std::string_view line, const std::vector<std::uint8_t>& decoded) {
  if (const auto marker = PackageMarkerOf(line)) {
    return *marker == PackageMarker::kDesign ? PackageKind::kMarkedDesign
                                             : PackageKind::kMarkedRuntime;
  }
  return ReadPackageInfoKind(decoded).value_or(PackageKind::kUnread);
}

bool EntersIdePackages(PackageKind kind) {
  // Stated as exclusions, so a package whose kind could not be read still enters the list.
  return kind != PackageKind::kRunOnly && kind != PackageKind::kMarkedRuntime;
}

std::string_view PackageRoleName(PackageKind kind) {
  // Has to come first: EntersIdePackages is true for an unread package, which would otherwise be
  // called "design" with nothing to show for it.
  if (kind == PackageKind::kUnread) return {};
  return EntersIdePackages(kind) ? "design" : "runtime";
}

std::string PackageKindReason(PackageKind kind) {
  switch (kind) {
    case PackageKind::kUnread:
      return "no PACKAGEINFO read from the package";
    case PackageKind::kDesignOnly:
      return "its PACKAGEINFO says design-only";
    case PackageKind::kDesignAndRuntime:
      return "its PACKAGEINFO says neither design-only nor run-only";
    case PackageKind::kRunOnly:
      return "its PACKAGEINFO says run-only";
    case PackageKind::kMarkedDesign:
      return "the listing marks it " + PackageMarkerField(PackageMarker::kDesign);
    case PackageKind::kMarkedRuntime:
      return "the listing marks it " + PackageMarkerField(PackageMarker::kRuntime);
  }
  return {};
}

}  // namespace archive
