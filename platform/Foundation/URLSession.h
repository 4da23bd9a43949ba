#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URLRequest.h"
#include "platform/Foundation/URLSessionConfiguration.h"
#include "platform/Foundation/URLSessionDataTask.h"
#include "platform/Foundation/URLSessionDownloadTask.h"

namespace platform {

// What a load brought: the data and the response, or the error that ended it.
struct URLSessionLoadResult {
  std::optional<Data> data;
  URLResponsePtr response;
  ErrorPtr error;
};

// Loads URLs: http and https over the network (libcurl), file URLs from disk. Each request gets the
// configuration's additional header fields, unless it sets the same field itself.
class URLSession : public NSObject {
 public:
  // A session of the default configuration.
  static std::shared_ptr<URLSession> sharedSession();
  // A session with a copy of configuration; completions run on delegateQueue, else on a serial
  // queue of the session's own.
  static std::shared_ptr<URLSession> sessionWithConfiguration(const URLSessionConfigurationPtr& configuration,
                                                              std::shared_ptr<DispatchQueue> delegateQueue = nullptr);
  // A session with a copy of configuration whose completions run on the thread that ended the load,
  // with no hop through a queue: for the platform's own brief completions that start the next load
  // at once. Such a completion must never wait for a load.
  static std::shared_ptr<URLSession> sessionCompletingOnLoadingThread(const URLSessionConfigurationPtr& configuration);

  // delegateQueue none: completions run on the loading thread.
  URLSession(URLSessionConfigurationPtr configuration, std::shared_ptr<DispatchQueue> delegateQueue);

  // A copy of the session's configuration.
  URLSessionConfigurationPtr configuration() const { return configuration_->copy(); }
  // None for a session completing on the loading thread.
  const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }

  // A suspended task for request; resume() starts it.
  URLSessionDataTaskPtr dataTaskWithRequest(URLRequest request, URLSessionDataTask::Completion completion);
  URLSessionDataTaskPtr dataTaskWithURL(const URL& url, URLSessionDataTask::Completion completion);
  // A suspended task that writes the body of request to a temporary file; resume() starts it.
  URLSessionDownloadTaskPtr downloadTaskWithRequest(URLRequest request, URLSessionDownloadTask::Completion completion);
  // Runs request and blocks the calling thread until it ends. Refused (cancelled) on the main
  // thread, which must never wait for a load, and on the delegate queue, which delivers the end.
  URLSessionLoadResult dataForRequest(URLRequest request);
  // Cancels the session's unfinished tasks; tasks made afterwards end cancelled at once.
  void invalidateAndCancel();

 private:
  // request with the configuration's headers and timeouts.
  URLRequest configured(URLRequest request) const;
  // Keeps task for invalidateAndCancel, and cancels it at once when the session was invalidated.
  void adopt(const URLSessionTaskPtr& task);

  const URLSessionConfigurationPtr configuration_;
  const std::shared_ptr<DispatchQueue> delegateQueue_;
  std::mutex mutex_;  // guards tasks_ and invalidated_; never held while a task is cancelled
  std::vector<std::weak_ptr<URLSessionTask>> tasks_;
  bool invalidated_ = false;
};

using URLSessionPtr = std::shared_ptr<URLSession>;

}  // namespace platform
