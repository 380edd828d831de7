/*
 * Supplies the --best table entry and turns the flag's presence into an encoder effort.
 */
#include "tools/kvlpack/effort_option.h"

namespace kvlpack {

Option BestOption(const char* help) { return {"--best", nullptr, help}; }

lh5::Effort EffortOf(const Arguments& arguments) {
  return arguments.Has("--best") ? lh5::Effort::kBest : lh5::Effort::kDefault;
}

}  // namespace kvlpack
