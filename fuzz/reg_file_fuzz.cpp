// The registry file reader on arbitrary bytes: it applies what it reads or
// throws RegFileError, never anything else, and never reads outside its
// input. What it left in the registry is written as a file that reads back
// into the same registry: writing that one again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/inproc/memory_registry.h"
#include "platform/inproc/reg_file.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  platform::InMemoryRegistry registry;
  try {
    platform::LoadRegFile(contents, registry);
  } catch (const platform::RegFileError&) {
    // The lines before the fault were applied: they go round as well.
  }
  const std::string written = platform::SaveRegFile(registry);
  platform::InMemoryRegistry again;
  try {
    platform::LoadRegFile(written, again);
  } catch (const platform::RegFileError&) {
    Require(false);
  }
  Require(platform::SaveRegFile(again) == written);
  return 0;
}
