#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URLRequest.h"
#include "platform/Foundation/URLResponse.h"

namespace platform {

class URLSessionConfiguration;

// One load of a session, made suspended: resume() starts it. Its completion runs once, on the
// session's delegate queue, with the data and the response, or with an error.
class URLSessionDataTask : public NSObject {
 public:
  using Completion = std::function<void(std::optional<Data> data, URLResponsePtr response, ErrorPtr error)>;
  enum class State { running, suspended, canceling, completed };

  // Made by URLSession; request already carries the session's headers and timeouts.
  URLSessionDataTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                     std::shared_ptr<DispatchQueue> delegateQueue, Completion completion);

  void resume();
  // Ends the task with the cancelled error unless it already completed.
  void cancel();

  uint64_t taskIdentifier() const { return taskIdentifier_; }
  const URLRequest& originalRequest() const { return request_; }
  State state() const;
  URLResponsePtr response() const;
  ErrorPtr error() const;

 private:
  void loadFile();
  void loadHTTP();
  void complete(std::optional<Data> data, URLResponsePtr response, ErrorPtr error);

  const uint64_t taskIdentifier_;
  const URLRequest request_;
  const double resourceTimeout_;
  const std::shared_ptr<DispatchQueue> delegateQueue_;
  mutable std::mutex mutex_;  // guards the fields below: changed by the caller and by the loading thread
  Completion completion_;     // taken by the one completion
  State state_ = State::suspended;
  std::optional<uint64_t> transferId_;
  URLResponsePtr response_;
  ErrorPtr error_;
};

using URLSessionDataTaskPtr = std::shared_ptr<URLSessionDataTask>;

}  // namespace platform
