// The --best option of the commands that pack: how hard the encoder works.
#pragma once

#include "lh5/lh5.h"
#include "tools/kvlpack/options.h"

namespace kvlpack {

// The option as the packing commands' tables list it.
Option BestOption(const char* help);

// kBest when --best was given, else kDefault.
lh5::Effort EffortOf(const Arguments& arguments);

}  // namespace kvlpack
