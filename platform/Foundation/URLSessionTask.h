#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URLRequest.h"
#include "platform/Foundation/URLResponse.h"

namespace platform {

// One load of a session, made suspended: resume() starts it. It ends once, and its kind hands what
// it brought to its completion on the session's delegate queue (or on the loading thread when the
// session has none).
class URLSessionTask : public NSObject {
 public:
  enum class State { running, suspended, canceling, completed };

  void resume();
  // Ends the task with the cancelled error unless it already completed.
  void cancel();

  uint64_t taskIdentifier() const { return taskIdentifier_; }
  const URLRequest& originalRequest() const { return request_; }
  State state() const;
  URLResponsePtr response() const;
  ErrorPtr error() const;

 protected:
  // How a load ended: the response with its body in memory or in bodyFile, or the error.
  struct Outcome {
    std::optional<Data> data;
    std::optional<std::string> bodyFile;
    URLResponsePtr response;
    ErrorPtr error;
  };

  // Made by URLSession; request already carries the session's headers and timeouts.
  URLSessionTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                 std::shared_ptr<DispatchQueue> delegateQueue);

  // The file the body goes to as it arrives; none keeps it in memory.
  virtual std::optional<std::string> bodyFilePath() const { return std::nullopt; }
  // Hands outcome to the completion; runs once, on the delegate queue or else the loading thread.
  virtual void deliver(Outcome outcome) = 0;

 private:
  void loadFile();
  void loadHTTP();
  void complete(Outcome outcome);

  const uint64_t taskIdentifier_;
  const URLRequest request_;
  const double resourceTimeout_;
  const std::shared_ptr<DispatchQueue> delegateQueue_;
  mutable std::mutex mutex_;  // guards the fields below: changed by the caller and by the loading thread
  State state_ = State::suspended;
  std::optional<uint64_t> transferId_;
  URLResponsePtr response_;
  ErrorPtr error_;
};

using URLSessionTaskPtr = std::shared_ptr<URLSessionTask>;

}  // namespace platform
