// Real windows and message boxes for tests of the desktop and dialogs, which
// may not include <windows.h> themselves. Windows-only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A plain top-level window of this thread, shown without being activated.
class ProbeWindow {
 public:
  explicit ProbeWindow(const std::string& title);
  ~ProbeWindow();
  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;

  // Puts the window at the top of the Z order.
  void BringToTop();
  // Posts a private message to the window; the window counts those it receives.
  void PostProbeMessage();
  int ProbeMessagesReceived() const { return received_; }

 private:
  void* window_ = nullptr;
  int received_ = 0;
};

void PostQuitToThisThread(int exit_code);
// Removes a pending WM_QUIT of this thread and gives its exit code.
std::optional<int> TakeQuitMessage();

// What a message box showed.
struct SeenBox {
  std::string caption;
  std::string text;
  bool has_icon = false;
  std::vector<int> buttons;  // the ids of its buttons (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7)
};

// Watches this thread's windows from another thread, and presses the button
// with the given id in the next message box that this thread opens.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(int button_id);
  ~MessageBoxAnswerer();  // waits for the watcher to end
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
  // The box as it was seen; nullopt when none came within ten seconds. Call it
  // after the box has closed.
  std::optional<SeenBox> Seen();

 private:
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace platform
