// A desktop for tests: a tick count that moves on by itself, a message pump
// that only counts its calls (and runs a hook, where a test plays the user),
// waits that move the tick on by the time they last, and a list of top-level
// window titles that the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform {

class ScriptedDesktop : public Desktop {
 public:
  // Returns the current tick, then advances it by the tick step, so that a loop
  // that waits for time to pass always ends.
  std::uint32_t TickCount() override;
  // Counts the call, then runs on_process_messages when set.
  void ProcessMessages() override;
  // Records the wait and advances the tick by the time it lasts: all of it,
  // or until the next message arrives when one is set to come sooner.
  void WaitForMessages(std::uint32_t milliseconds) override;
  std::vector<std::string> TopLevelWindowTitles() override { return window_titles_; }

  void SetTick(std::uint32_t tick) { tick_ = tick; }
  void AdvanceTicks(std::uint32_t milliseconds) { tick_ += milliseconds; }
  // Milliseconds that each TickCount call adds (1 by default; 0 freezes time).
  void SetTickStep(std::uint32_t milliseconds) { tick_step_ = milliseconds; }
  // Each wait from now on ends after at most this many milliseconds, as if a
  // message came that soon.
  void SetMessageEvery(std::uint32_t milliseconds) { message_every_ = milliseconds; }
  int ProcessMessagesCalls() const { return process_messages_calls_; }
  // The time that each wait was given, in order.
  const std::vector<std::uint32_t>& Waits() const { return waits_; }
  int TickCountCalls() const { return tick_count_calls_; }
  // Topmost first.
  void SetWindowTitles(std::vector<std::string> titles) { window_titles_ = std::move(titles); }

  std::function<void()> on_process_messages;

 private:
  std::uint32_t tick_ = 1000;
  std::uint32_t tick_step_ = 1;
  int process_messages_calls_ = 0;
  int tick_count_calls_ = 0;
  std::uint32_t message_every_ = UINT32_MAX;
  std::vector<std::uint32_t> waits_;
  std::vector<std::string> window_titles_;
};

}  // namespace platform
