// Names for the cases of parameterised tests that have no name of their own,
// so that a test's name (in GoogleTest's output and in ctest's list) says which
// case it runs instead of its index.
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

// text between double quotes as it is, for a case that shows a path or a
// command line beside its name: Windows paths read better with their single
// backslashes than escaped.
inline std::string Quoted(const std::string& text) { return '"' + text + '"'; }

}  // namespace kvl_test
