#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/AVFoundation/AVAssetDownloadURLSession.h"

namespace test_support {

// While it lives, holds every progress report a download task decides is due, unsent, until the
// test sends them: a report can so reach the delegate queue after its task ended.
class HeldProgressReports {
 public:
  HeldProgressReports() {
    platform::AVAssetDownloadURLSession::setProgressReportSender([this](std::function<void()> send) {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(send));
    });
  }
  ~HeldProgressReports() { platform::AVAssetDownloadURLSession::setProgressReportSender(nullptr); }
  HeldProgressReports(const HeldProgressReports&) = delete;
  HeldProgressReports& operator=(const HeldProgressReports&) = delete;

  // Sends the reports held so far, in the order they were decided; answers how many.
  size_t sendAll() {
    std::vector<std::function<void()>> sends;
    {
      std::lock_guard lock(mutex_);
      sends = std::exchange(held_, {});
    }
    for (const auto& send : sends) send();
    return sends.size();
  }

 private:
  std::mutex mutex_;  // guards held_, filled on the threads the files land on
  std::vector<std::function<void()>> held_;
};

}  // namespace test_support
