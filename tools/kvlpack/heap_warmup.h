// Taking a short command's working memory in one step.
#pragma once

#include <cstddef>

namespace kvlpack {

// Makes the next `bytes` of allocations (the decoder's window, input buffer
// and tables) come from heap pages that are already mapped. A command that
// decodes a file touches a few hundred kilobytes of fresh memory; taken one
// page fault at a time, that costs a millisecond or more on a virtual machine,
// a noticeable share of a short run. On Linux (5.14 or later) the pages are
// mapped by one call; elsewhere this does nothing and the pages fault in as
// they are used.
void WarmUpHeap(std::size_t bytes);

}  // namespace kvlpack
