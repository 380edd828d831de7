#include "archive/failure_text.h"

#include <new>
#include <string_view>

namespace archive {

std::string FailureText(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return kOutOfMemoryText;
  const std::string_view text = failure.what();
  // The standard library's own texts name its types or functions.
  for (const std::string_view own : {"std::", "_M_", "vector::", "basic_string::", "bad_"}) {
    if (text.empty() || text.find(own) != std::string_view::npos) {
      return "an unexpected failure inside the program";
    }
  }
  return std::string(text);
}

}  // namespace archive
