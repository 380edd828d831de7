// A message-box service that answers every box with OK and records what it
// was asked to show.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace kvl_test {

struct RecordedBox {
  platform::DialogKind kind;
  std::string text;
  platform::DialogButtons buttons;
};

class RecordingDialogs : public platform::BoxesOnly {
 public:
  platform::DialogAnswer Show(platform::DialogKind kind, const std::string& text,
                              platform::DialogButtons buttons) override {
    boxes.push_back({kind, text, buttons});
    return platform::DialogAnswer::Ok;
  }
  std::vector<RecordedBox> boxes;
};

}  // namespace kvl_test
