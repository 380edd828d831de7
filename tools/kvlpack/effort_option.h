// The --best option of the commands that pack: how hard the encoder works.
#pragma once

#include "lh5/lh5.h"

namespace kvlpack {

// Takes every "--best" out of argv[1, argc), wherever it stands (argc shrinks
// to match, the other arguments keep their order), and says which effort the
// encoder is to use: kBest when there was one, else kDefault.
lh5::Effort TakeEffortOption(int& argc, char** argv);

}  // namespace kvlpack
