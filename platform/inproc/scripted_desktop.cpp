/*
 * Simulates a desktop's clock and message pump; reading the time and waiting both advance one
 * shared tick.
 */
#include "platform/inproc/scripted_desktop.h"

namespace platform {

std::uint32_t ScriptedDesktop::TickCount() {
  ++tick_count_calls_;
  const std::uint32_t now = tick_;
  tick_ += tick_step_;  // wraps at 2^32 like the real count
  return now;
}

void ScriptedDesktop::WaitForMessages(std::uint32_t milliseconds) {
  waits_.push_back(milliseconds);
  // With message_every_ at 50, a wait of 200 is recorded as 200 but advances the tick by 50.
  tick_ += milliseconds < message_every_ ? milliseconds : message_every_;
}

void ScriptedDesktop::ProcessMessages() {
  ++process_messages_calls_;
  if (on_process_messages) on_process_messages();
}

}  // namespace platform
