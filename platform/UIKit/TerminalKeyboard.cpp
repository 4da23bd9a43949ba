/*
 * Reads keys on a thread of its own. poll waits on the input and a wake pipe, each read is decoded
 * into keys, and each key is posted to the main queue as a began press and an ended press. The
 * constructor saves and changes the terminal mode. The destructor wakes the thread through the
 * pipe, joins it, and only then restores the mode.
 */
#include "platform/UIKit/TerminalKeyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/UIKit/TerminalKeyDecoder.h"
#include "platform/UIKit/UIApplication.h"

namespace platform {
namespace {

// The mode to restore from a signal handler, which may read only lock-free state.
std::atomic<int> restoreDescriptor{-1};
termios restoreMode;

// Restores the saved mode, puts back the default action and raises the signal again, so the
// process still ends by that signal.
void restoreAndReraise(int signalNumber) {
  int descriptor = restoreDescriptor.load();
  if (descriptor >= 0) tcsetattr(descriptor, TCSANOW, &restoreMode);
  std::signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void deliverKey(const UIKeyPtr& key, const TerminalKeyboard::KeyHandler& afterKey) {
  auto application = UIApplication::sharedApplication();
  application->sendPresses(UIPressPhase::began, {UIPress::withKey(UIPressPhase::began, key)});
  application->sendPresses(UIPressPhase::ended, {UIPress::withKey(UIPressPhase::ended, key)});
  if (afterKey) afterKey(key);
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fileDescriptor, KeyHandler afterKey, std::function<void()> atEnd,
                                   std::function<void()> interrupt)
    : fileDescriptor_(fileDescriptor),
      afterKey_(std::move(afterKey)),
      atEnd_(std::move(atEnd)),
      interrupt_(std::move(interrupt)) {
  termios mode;
  if (isatty(fileDescriptor_) && tcgetattr(fileDescriptor_, &mode) == 0) {
    savedMode_ = mode;
    restoreMode = mode;
    restoreDescriptor = fileDescriptor_;
    // Handlers are installed after restoreMode and restoreDescriptor are filled, so a signal that
    // arrives at once finds the mode to restore.
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(signalNumber, restoreAndReraise);
    // No line editing, no echo, and Control keys reach the app instead of raising signals.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    // VMIN 1 and VTIME 0 make each read wait for at least one byte and return as soon as one
    // arrives.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fileDescriptor_, TCSANOW, &mode);
  }
  if (pipe(wakePipe_) != 0) wakePipe_[0] = wakePipe_[1] = -1;
  reader_ = std::thread([this] { read(); });
}

TerminalKeyboard::~TerminalKeyboard() {
  if (wakePipe_[1] >= 0) {
    char wake = 0;
    [[maybe_unused]] auto written = write(wakePipe_[1], &wake, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (int end : wakePipe_) {
    if (end >= 0) close(end);
  }
  if (savedMode_) {
    tcsetattr(fileDescriptor_, TCSANOW, &*savedMode_);
    restoreDescriptor = -1;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(signalNumber, SIG_DFL);
  }
}

void TerminalKeyboard::read() {
  char buffer[64];
  for (;;) {
    pollfd watched[2] = {{fileDescriptor_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int ready = poll(watched, wakePipe_[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // A poll error other than EINTR, or a byte on the wake pipe, ends the thread.
    if (ready < 0 || (watched[1].revents & POLLIN)) return;
    ssize_t count = ::read(fileDescriptor_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // A read of zero bytes is the end of input: atEnd_ is posted once, and the thread stops.
    if (count <= 0) {
      if (atEnd_) DispatchQueue::main()->async(atEnd_);
      return;
    }
    const std::string_view bytes(buffer, static_cast<size_t>(count));
    if (interruptedBy(bytes)) return;
    for (auto& key : TerminalKeyDecoder::decode(bytes)) {
      // Each posted block holds a copy of the handler and the key, and nothing of this keyboard.
      DispatchQueue::main()->async([key, afterKey = afterKey_] { deliverKey(key, afterKey); });
    }
  }
}

bool TerminalKeyboard::interruptedBy(std::string_view bytes) {
  constexpr char kControlC = '\x03';
  // Acts only with an interrupt handler and a terminal in raw mode. A Ctrl-C anywhere in a read
  // discards every key of that read.
  if (!interrupt_ || !savedMode_ || bytes.find(kControlC) == std::string_view::npos) return false;
  tcsetattr(fileDescriptor_, TCSANOW, &*savedMode_);
  interrupt_();
  return true;
}

}  // namespace platform
