// What a failure tells a person: never a name of the standard library.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/failure_text.h"

namespace {

// Hands back the text of whatever the callable throws. Catching by const reference keeps the
// dynamic type, so FailureText can tell std::bad_alloc from std::runtime_error. A callable that
// returns normally gives "no failure", so a case that does not throw shows up as a text mismatch.
std::string TextOf(const std::function<void()>& fail) {
  try {
    fail();
  } catch (const std::exception& failure) {
    return archive::FailureText(failure);
  }
  return "no failure";
}

TEST(FailureText, OnlyTheProgramsOwnMessagesPassAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string text;
  };
  // std::size_t(-1) is above any vector's max_size, so reserve throws std::length_error without
  // trying to allocate.
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, archive::kOutOfMemoryText},
      {"a vector's size", [] { std::vector<int>().reserve(std::size_t(-1)); },
       "an unexpected failure inside the program"},
      {"a standard text naming its type", [] { throw std::runtime_error("std::bad_cast"); },
       "an unexpected failure inside the program"},
      {"the program's own", [] { throw std::runtime_error("Cannot open file \"D:\\x\""); },
       "Cannot open file \"D:\\x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.fail), c.text) << c.what;
}

}  // namespace
