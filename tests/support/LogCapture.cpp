#include "tests/support/LogCapture.h"

#include <algorithm>

#include "tests/support/MainLoop.h"

namespace test_support {

LogCapture::LogCapture() {
  // Each test counts its own repeats.
  platform::Log::forgetRepeatedLines();
  subscription_ = platform::Log::subscribe([lines = lines_](platform::Log::Channel channel, const std::string& line) {
    std::lock_guard lock(lines->mutex);
    (channel == platform::Log::Channel::system ? lines->system : lines->standardOutput).push_back(line);
  });
}

std::vector<std::string> LogCapture::systemLines() const {
  std::lock_guard lock(lines_->mutex);
  return lines_->system;
}

std::vector<std::string> LogCapture::standardOutputLines() const {
  std::lock_guard lock(lines_->mutex);
  return lines_->standardOutput;
}

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard lock(lines_->mutex);
  for (const auto* lines : {&lines_->system, &lines_->standardOutput}) {
    for (const auto& line : *lines) {
      if (line.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

bool LogCapture::waitForPrintedLine(const std::string& line, std::chrono::milliseconds timeout) const {
  return pumpUntil(
      [&] {
        std::lock_guard lock(lines_->mutex);
        const auto& lines = lines_->standardOutput;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
      },
      timeout);
}

std::string LogCapture::allText() const {
  std::lock_guard lock(lines_->mutex);
  std::string text;
  for (const auto& line : lines_->system) text += "[system] " + line + "\n";
  for (const auto& line : lines_->standardOutput) text += "[stdout] " + line + "\n";
  return text;
}

}  // namespace test_support
