// The desktop: the tick count, pending window messages and the top-level windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Milliseconds since some start; wraps at 2^32.
  virtual std::uint32_t TickCount() = 0;
  // Processes every pending window message of this thread, then returns.
  virtual void ProcessMessages() = 0;
  // Idles until a window message for this thread is pending or `milliseconds`
  // have passed, whichever comes first; returns at once when one is pending
  // already. Processes nothing.
  virtual void WaitForMessages(std::uint32_t milliseconds) = 0;
  // Titles of the top-level windows in Z order, the topmost first (the window
  // that FindWindow with neither class nor title returns). An untitled window
  // gives an empty text; at most 254 characters of a title are read.
  virtual std::vector<std::string> TopLevelWindowTitles() = 0;
};

}  // namespace platform
