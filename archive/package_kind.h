// Design-time and runtime packages. The IDE loads every package of its
// "Known Packages" list as a design-time package and refuses, at every start,
// one that was built to run only; such a package belongs in its folder, found
// by the programs that use it, and not in the list.
//
// The package says which it is: its PACKAGEINFO, an RCDATA resource named
// "PACKAGEINFO" that the compiler writes into every package, starts with a
// 32-bit flags word whose bit 1 means design-only and bit 2 run-only, and
// whose bits 30-31 are 1 for a package module (as the runtime library's
// GetPackageInfo hands them out: pfDesignOnly $2, pfRunOnly $4,
// pfPackageModule $40000000).
//
// The vendor may say it instead, and the listing's word counts over the
// package's: a field behind field 2 of the package's listing line reading
// "package=design" or "package=runtime". A reader that does not know the
// marker reads fields 1 and 2 and looks for group words, which start with
// "[", in the whole line: the marker's letters form none, so such a reader
// installs and registers the package by its groups and file name alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

enum class PackageMarker { kDesign, kRuntime };

enum class PackageKind {
  kUnread,            // no marker and no PACKAGEINFO that reads: entered, as always
  kDesignOnly,        // its PACKAGEINFO says design-only
  kDesignAndRuntime,  // its PACKAGEINFO says neither: the IDE loads it too
  kRunOnly,           // its PACKAGEINFO says run-only (and not design-only)
  kMarkedDesign,      // the listing marks it "package=design"
  kMarkedRuntime,     // the listing marks it "package=runtime"
};

inline constexpr std::string_view kPackageMarkerPrefix = "package=";

// The marker's field as a listing line holds it: "package=design" or
// "package=runtime".
std::string PackageMarkerField(PackageMarker marker);

// The marker of a listing line: the first field behind field 2 that starts
// with "package=" (blanks around it and letter case aside); nullopt when
// there is none or its value is neither "design" nor "runtime" (a value this
// installer does not know leaves the package's own word in force).
std::optional<PackageMarker> PackageMarkerOf(std::string_view line);

// What a package file's PACKAGEINFO says; nullopt when the file is no
// program, has no PACKAGEINFO, the resource is shorter than its flags word,
// or the flags do not describe a package module.
std::optional<PackageKind> ReadPackageInfoKind(const std::vector<std::uint8_t>& file);

// The kind of the package a listing line installs with `decoded` as its
// bytes: the line's marker, else the package's PACKAGEINFO, else kUnread.
PackageKind PackageKindOf(std::string_view line, const std::vector<std::uint8_t>& decoded);

// Whether a package of this kind goes into the IDE's packages: every kind
// but a runtime one.
bool EntersIdePackages(PackageKind kind);

// "design" or "runtime"; empty for kUnread.
std::string_view PackageRoleName(PackageKind kind);

// Where the kind comes from, for the vendor's tool: "its PACKAGEINFO says
// run-only", "the listing marks it package=design", ...
std::string PackageKindReason(PackageKind kind);

}  // namespace archive
