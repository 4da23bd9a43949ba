#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/Log.h"

namespace test_support {

// Records every line written to the system log and to standard output while it lives.
class LogCapture {
 public:
  LogCapture();

  std::vector<std::string> systemLines() const;
  std::vector<std::string> standardOutputLines() const;
  // Whether any line of either channel contains text.
  bool contains(const std::string& text) const;
  // Pumps the main loop until standard output holds exactly line; answers whether it came in time.
  bool waitForPrintedLine(const std::string& line,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
  // Both channels, one line each, for failure messages.
  std::string allText() const;

 private:
  // Shared with the sink, which may still run on another thread while the capture ends.
  struct Lines {
    std::mutex mutex;  // guards both lists, written from any thread
    std::vector<std::string> system;
    std::vector<std::string> standardOutput;
  };
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  std::unique_ptr<platform::Log::Subscription> subscription_;
};

}  // namespace test_support
