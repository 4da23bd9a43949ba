/*
 * Collects log lines per channel into a Lines block shared by the capture and a Log subscription's
 * sink, so tests can read the lines or pump the main loop until one arrives. The sink holds its
 * own shared_ptr to the block, so an append that is still running keeps the block alive. Every
 * read and write takes the block's mutex.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>

#include "tests/support/MainLoop.h"

namespace test_support {

using platform::Log;

// Console, and any value outside the three named channels, falls through to the console list.
std::vector<std::string>& LogCapture::Lines::of(Log::Channel channel) {
  switch (channel) {
    case Log::Channel::system:
      return system;
    case Log::Channel::printed:
      return printed;
    case Log::Channel::console:
      break;
  }
  return console;
}

LogCapture::LogCapture() {
  // Each test counts its own repeats.
  Log::forgetRepeatedLines();
  // The lambda copies the shared_ptr, not this, so it never touches a destroyed capture.
  subscription_ = Log::subscribe([lines = lines_](Log::Channel channel, const std::string& line) {
    std::lock_guard lock(lines->mutex);
    lines->of(channel).push_back(line);
  });
}

std::vector<std::string> LogCapture::linesOf(Log::Channel channel) const {
  std::lock_guard lock(lines_->mutex);
  // Copied under the lock, so the caller can use the result while the sink keeps appending.
  return lines_->of(channel);
}

std::vector<std::string> LogCapture::systemLines() const { return linesOf(Log::Channel::system); }
std::vector<std::string> LogCapture::printedLines() const { return linesOf(Log::Channel::printed); }
std::vector<std::string> LogCapture::consoleLines() const { return linesOf(Log::Channel::console); }

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard lock(lines_->mutex);
  // A substring match over every channel: "error" matches the line "decode error 3".
  for (const auto* lines : {&lines_->system, &lines_->printed, &lines_->console}) {
    for (const auto& line : *lines) {
      if (line.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

bool LogCapture::waitForLine(Log::Channel channel, const std::string& line, std::chrono::milliseconds timeout) const {
  // The lock is held only during each check, never while pumpUntil runs queued work, so a sink on
  // the main thread can append between checks. A line must match exactly, unlike in contains.
  return pumpUntil(
      [&] {
        std::lock_guard lock(lines_->mutex);
        const auto& lines = lines_->of(channel);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
      },
      timeout);
}

bool LogCapture::waitForPrintedLine(const std::string& line, std::chrono::milliseconds timeout) const {
  return waitForLine(Log::Channel::printed, line, timeout);
}

bool LogCapture::waitForConsoleLine(const std::string& line, std::chrono::milliseconds timeout) const {
  return waitForLine(Log::Channel::console, line, timeout);
}

std::string LogCapture::allText() const {
  std::lock_guard lock(lines_->mutex);
  std::string text;
  // Grouped by channel rather than by arrival time.
  for (const auto& line : lines_->system) text += "[system] " + line + "\n";
  for (const auto& line : lines_->printed) text += "[printed] " + line + "\n";
  for (const auto& line : lines_->console) text += "[console] " + line + "\n";
  return text;
}

}  // namespace test_support
