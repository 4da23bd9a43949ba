#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include <termios.h>

#include "platform/UIKit/UIKey.h"

namespace platform {

// The user's hardware keyboard, simulated from a terminal: each key stroke read from a file
// descriptor becomes a key press (began, then ended) sent to the application on the main queue.
// A terminal is put in raw mode while this lives and restored afterwards, also when the process is
// stopped by SIGTERM, SIGHUP or SIGQUIT or interrupted by Ctrl-C; other input (a pipe, a file) is
// read as it is.
class TerminalKeyboard {
 public:
  using KeyHandler = std::function<void(const UIKeyPtr& key)>;

  // afterKey runs on the main queue after each key's presses; atEnd once the input is exhausted.
  // With interrupt, Ctrl-C typed at a terminal is no key press: the terminal's mode is restored and
  // interrupt runs on the reading thread, which reads no more; so it can end the process while the
  // main queue is busy.
  TerminalKeyboard(int fileDescriptor, KeyHandler afterKey, std::function<void()> atEnd = nullptr,
                   std::function<void()> interrupt = nullptr);
  ~TerminalKeyboard();
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Whether the input is a terminal (and so in raw mode).
  bool isTerminal() const { return savedMode_.has_value(); }

 private:
  void read();
  // Restores the terminal's mode and runs interrupt_ when bytes hold Ctrl-C; answers whether it ran.
  bool interruptedBy(std::string_view bytes);

  const int fileDescriptor_;
  const KeyHandler afterKey_;
  const std::function<void()> atEnd_;
  const std::function<void()> interrupt_;
  std::optional<termios> savedMode_;
  int wakePipe_[2] = {-1, -1};  // written once by the destructor to end read()
  std::thread reader_;
};

}  // namespace platform
