#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/Log.h"

namespace test_support {

// Records every line written to the system log, printed by the native layer or written to the
// script's console while it lives.
class LogCapture {
 public:
  LogCapture();

  std::vector<std::string> systemLines() const;
  // The native layer's printed lines (print).
  std::vector<std::string> printedLines() const;
  // The script's console output.
  std::vector<std::string> consoleLines() const;
  // Whether any line of any channel contains text.
  bool contains(const std::string& text) const;
  // Pumps the main loop until the native layer printed exactly line; answers whether it came in time.
  bool waitForPrintedLine(const std::string& line,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  // Pumps the main loop until the script's console holds exactly line; answers whether it came in time.
  bool waitForConsoleLine(const std::string& line,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  // Every channel, one line each, for failure messages.
  std::string allText() const;

 private:
  // Shared with the sink, which may still run on another thread while the capture ends.
  struct Lines {
    std::mutex mutex;  // guards the lists, written from any thread
    std::vector<std::string> system;
    std::vector<std::string> printed;
    std::vector<std::string> console;

    std::vector<std::string>& of(platform::Log::Channel channel);
  };
  bool waitForLine(platform::Log::Channel channel, const std::string& line, std::chrono::milliseconds timeout) const;
  std::vector<std::string> linesOf(platform::Log::Channel channel) const;

  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  std::unique_ptr<platform::Log::Subscription> subscription_;
};

}  // namespace test_support
