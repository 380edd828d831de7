// The progress bar that an installation or an uninstall moves.
#pragma once

namespace archive {

// A bar with positions 0 to 100.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int position) = 0;
};

}  // namespace archive
