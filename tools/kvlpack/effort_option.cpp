#include "tools/kvlpack/effort_option.h"

#include <cstring>

namespace kvlpack {

lh5::Effort TakeEffortOption(int& argc, char** argv) {
  lh5::Effort effort = lh5::Effort::kDefault;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--best") == 0) {
      effort = lh5::Effort::kBest;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return effort;
}

}  // namespace kvlpack
