// Small Windows program files (PE) built in the test, shaped as a linker lays
// them out: a DOS header, the PE headers with all 16 data directories and one
// ".rsrc" section holding a resource tree (type, name, language, data entry)
// with the resources asked for. A package (.bpl) carries its PACKAGEINFO this
// way, an RCDATA resource named "PACKAGEINFO".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl_test {

using PeBytes = std::vector<std::uint8_t>;

struct PeResourceSpec {
  std::uint32_t type = 10;  // RT_RCDATA
  std::string name;         // a named resource, as the compiler stores it...
  std::uint32_t id = 0;     // ...or, with an empty name, a numbered one
  PeBytes data;
};

enum class PeWidth { k32, k64 };  // PE32 (x86) or PE32+ (x64)

// The program file; its resources in the order given, named ones before
// numbered ones within a type as in every resource tree.
PeBytes BuildPe(const std::vector<PeResourceSpec>& resources, PeWidth width = PeWidth::k32);

// Where BuildPe put things, for tests that damage them.
inline constexpr std::size_t kPeHeaderOffset = 0x40;     // "PE\0\0"
inline constexpr std::size_t kPeOptionalOffset = 0x58;   // the optional header
inline constexpr std::size_t kPeResourceOffset = 0x200;  // the resource tree

// The flags of a package's PACKAGEINFO as the compiler writes them: a
// package module (bits 30-31 = 1) made by Delphi (producer bits 26-27 = 3).
inline constexpr std::uint32_t kPackageModule = 0x4C000000;
inline constexpr std::uint32_t kDesignOnlyFlag = 0x2;
inline constexpr std::uint32_t kRunOnlyFlag = 0x4;

// A PACKAGEINFO resource's bytes: the flags word, then one required package
// ("rtl") and one contained unit, each name with its check byte before it.
PeBytes PackageInfoData(std::uint32_t flags);

// A package file whose PACKAGEINFO has `flags`, beside the other RCDATA
// resource a package carries (DVCLAL).
PeBytes PackageFile(std::uint32_t flags, PeWidth width = PeWidth::k32);

}  // namespace kvl_test
