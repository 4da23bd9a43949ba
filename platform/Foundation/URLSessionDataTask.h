#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/Foundation/URLSessionTask.h"

namespace platform {

// A load whose completion gets the body in memory, with the response, or the error.
class URLSessionDataTask : public URLSessionTask {
 public:
  using Completion = std::function<void(std::optional<Data> data, URLResponsePtr response, ErrorPtr error)>;

  URLSessionDataTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                     std::shared_ptr<DispatchQueue> delegateQueue, Completion completion);

 private:
  void deliver(Outcome outcome) override;

  Completion completion_;  // taken by the one delivery
};

using URLSessionDataTaskPtr = std::shared_ptr<URLSessionDataTask>;

}  // namespace platform
