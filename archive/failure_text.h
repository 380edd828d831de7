// What a failure says to a person: the exception's own message, except where
// the standard library's would name one of its types ("std::bad_alloc"),
// which tells a user nothing; those say what happened and what to do.
#pragma once

#include <exception>
#include <string>

namespace archive {

inline constexpr const char* kOutOfMemoryText =
    "not enough memory: close other programs and try again";

std::string FailureText(const std::exception& failure);

}  // namespace archive
