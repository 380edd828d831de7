// Names for the cases of parameterised tests that have no name of their own,
// so that a test's name (in GoogleTest's output and in ctest's list) says which
// case it runs instead of its index; and the pieces with which a case type's
// PrintTo shows the case wherever GoogleTest prints the parameter.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kvl_test {

// text with every character that may not stand in a test name replaced by '_'.
inline std::string Identifier(const std::string& text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name.empty() ? "empty" : name;
}

// text between double quotes, for a case that shows a path or a line beside
// its name. Backslashes stay single (Windows paths read better so than
// escaped); a control character is shown escaped, so that a tab or a line end
// that the case is about can be seen.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      const char* const digits = "0123456789ABCDEF";
      quoted += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

// The name generator of a parameterised test whose cases carry their own
// name: INSTANTIATE_TEST_SUITE_P(Prefix, Test, Values(...), kvl_test::CaseName()).
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace kvl_test
