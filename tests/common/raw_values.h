// Registry values of every kind that the installer may meet where it replaces
// one, each as raw type and bytes: the table that the registry's own tests
// and the undo tests (rollback, uninstall, a killed run) walk.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform {

// A value in a failure message: its type and its bytes in hex.
inline void PrintTo(const RawRegistryValue& value, std::ostream* out) {
  static const char kDigits[] = "0123456789abcdef";
  *out << "type " << value.type << ", " << value.bytes.size() << " bytes:";
  for (const std::uint8_t byte : value.bytes)
    *out << ' ' << kDigits[byte >> 4] << kDigits[byte & 15];
}

}  // namespace platform

namespace kvl_test {

struct RawValueCase {
  const char* name;
  platform::RawRegistryValue value;
};

inline void PrintTo(const RawValueCase& c, std::ostream* out) { *out << c.name; }

inline platform::RawRegistryValue RawValue(std::uint32_t type, const std::string& bytes) {
  return platform::RawRegistryValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

inline std::vector<RawValueCase> RawValueCases() {
  namespace t = platform::reg_type;
  using std::string;
  return {
      {"PlainText", RawValue(t::kString, string("Grid components\0", 16))},
      {"EightBitText",
       RawValue(t::kString, string("\xc1\xe8\xe1\xeb\xe8\xee\xf2\xe5\xea\xe0\0", 11))},
      {"EmptyText", RawValue(t::kString, string("\0", 1))},
      {"TextWithNoBytes", RawValue(t::kString, "")},
      {"TextWithoutItsZero", RawValue(t::kString, "no zero")},
      {"TextWithBytesAfterItsZero", RawValue(t::kString, string("shown\0hidden\0", 13))},
      {"TextWithTwoZeros", RawValue(t::kString, string("two\0\0", 5))},
      {"ExpandText", RawValue(t::kExpandString, string("%SystemRoot%\\Lib\0", 17))},
      {"EmptyExpandText", RawValue(t::kExpandString, string("\0", 1))},
      {"MultiText", RawValue(t::kMultiString, string("first\0second\0\0", 14))},
      {"EmptyMultiText", RawValue(t::kMultiString, string("\0", 1))},
      {"Binary", RawValue(t::kBinary, string("\x00\xff\x10\r\n%\t", 7))},
      {"EmptyBinary", RawValue(t::kBinary, "")},
      {"Dword", RawValue(t::kDword, string("\x78\x56\x34\x12", 4))},
      {"NoneWithNoBytes", RawValue(t::kNone, "")},
      {"Qword", RawValue(11, string("\x01\x02\x03\x04\x05\x06\x07\x08", 8))},
      {"TypeOfItsOwn", RawValue(0x12345, "own")},
  };
}

}  // namespace kvl_test
