/*
 * Converts between text and the raw type-and-bytes form of a registry value, in memory alone.
 * ValueOf accepts more than IsPlainText does, so the text it yields need not rebuild the same
 * bytes.
 */
#include "platform/registry.h"

#include <algorithm>

namespace platform {

RawRegistryValue PlainTextValue(const std::string& text) {
  RawRegistryValue value{reg_type::kString, std::vector<std::uint8_t>(text.begin(), text.end())};
  value.bytes.push_back(0);
  return value;
}

bool IsPlainText(const RawRegistryValue& value) {
  // The first zero must be the last byte: 61 00 passes, 61 00 00 and an unterminated 61 fail.
  return value.type == reg_type::kString && !value.bytes.empty() &&
         std::find(value.bytes.begin(), value.bytes.end(), 0) == value.bytes.end() - 1;
}

RegistryValue ValueOf(const std::optional<RawRegistryValue>& raw) {
  RegistryValue value;
  if (!raw) return value;
  if (raw->type != reg_type::kString && raw->type != reg_type::kExpandString) {
    value.kind = RegistryValue::Kind::NotText;
    return value;
  }
  value.kind = RegistryValue::Kind::Text;
  const auto end = std::find(raw->bytes.begin(), raw->bytes.end(), 0);
  value.text.assign(raw->bytes.begin(), end);
  return value;
}

}  // namespace platform
