/*
 * Creates sessions and their tasks: each task gets a process-wide identifier, a request filled
 * with the session's extra headers and timeout cap, and the delegate queue, and the session holds
 * weak pointers to them. dataForRequest blocks on a semaphore until a data task completes.
 * invalidateAndCancel cancels live tasks and sets a flag that cancels later ones at adoption.
 * mutex_ guards invalidated_ and tasks_.
 */
#include "platform/Foundation/URLSession.h"

#include <algorithm>

#include "platform/Dispatch/DispatchSemaphore.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSURLError.h"

namespace platform {
namespace {

// Atomic because tasks may be made on any thread; shared by all sessions.
std::atomic<uint64_t> nextTaskIdentifier{1};

}  // namespace

std::shared_ptr<URLSession> URLSession::sharedSession() {
  // Never deleted, so the shared session stays usable during static destruction.
  static auto* session = new std::shared_ptr<URLSession>(
      sessionWithConfiguration(URLSessionConfiguration::defaultSessionConfiguration()));
  return *session;
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(const URLSessionConfigurationPtr& configuration,
                                                                 std::shared_ptr<DispatchQueue> delegateQueue) {
  if (!delegateQueue) delegateQueue = DispatchQueue::make("URLSession.delegateQueue");
  // A null configuration gives the default one.
  auto copied = configuration ? configuration->copy() : URLSessionConfiguration::defaultSessionConfiguration();
  return std::make_shared<URLSession>(std::move(copied), std::move(delegateQueue));
}

std::shared_ptr<URLSession> URLSession::sessionCompletingOnLoadingThread(
    const URLSessionConfigurationPtr& configuration) {
  auto copied = configuration ? configuration->copy() : URLSessionConfiguration::defaultSessionConfiguration();
  // No queue is made here, unlike sessionWithConfiguration; tasks get a null delegate queue.
  return std::make_shared<URLSession>(std::move(copied), nullptr);
}

URLSession::URLSession(URLSessionConfigurationPtr configuration, std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(std::move(configuration)), delegateQueue_(std::move(delegateQueue)) {}

URLRequest URLSession::configured(URLRequest request) const {
  for (const auto& [field, value] : configuration_->httpAdditionalHeaders()) {
    // A field the request already has wins over the configuration's.
    if (!request.valueForHTTPHeaderField(field)) request.setValue(value, field);
  }
  // The smaller timeout wins: a 60 s request in a 30 s session waits 30 s.
  request.setTimeoutInterval(std::min(request.timeoutInterval(), configuration_->timeoutIntervalForRequest()));
  return request;
}

void URLSession::adopt(const URLSessionTaskPtr& task) {
  bool invalidated;
  {
    std::lock_guard lock(mutex_);
    invalidated = invalidated_;
    // Expired entries are pruned on each adoption, so the list does not grow with finished tasks.
    std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
    tasks_.push_back(task);
  }
  // Cancelled outside the lock, so a task made after invalidateAndCancel starts cancelled.
  if (invalidated) task->cancel();
}

URLSessionDataTaskPtr URLSession::dataTaskWithRequest(URLRequest request, URLSessionDataTask::Completion completion) {
  auto task = std::make_shared<URLSessionDataTask>(nextTaskIdentifier++, configured(std::move(request)),
                                                   configuration_->timeoutIntervalForResource(), delegateQueue_,
                                                   std::move(completion));
  adopt(task);
  return task;
}

URLSessionDownloadTaskPtr URLSession::downloadTaskWithRequest(URLRequest request,
                                                              URLSessionDownloadTask::Completion completion) {
  auto task = std::make_shared<URLSessionDownloadTask>(nextTaskIdentifier++, configured(std::move(request)),
                                                       configuration_->timeoutIntervalForResource(), delegateQueue_,
                                                       std::move(completion));
  adopt(task);
  return task;
}

URLSessionDataTaskPtr URLSession::dataTaskWithURL(const URL& url, URLSessionDataTask::Completion completion) {
  return dataTaskWithRequest(URLRequest(url), std::move(completion));
}

URLSessionLoadResult URLSession::dataForRequest(URLRequest request) {
  // On the delegate queue the wait would never end, because the completion that signals it runs
  // there; the main thread is refused as well.
  if (isMainThread() || (delegateQueue_ && delegateQueue_->isCurrent())) {
    NSLog("URLSession: a synchronous load is refused on this thread: " + request.url().absoluteStringWithoutQuery());
    return {std::nullopt, nullptr, makeURLError(kNSURLErrorCancelled, request.url())};
  }
  struct Pending {
    DispatchSemaphore ended;
    URLSessionLoadResult result;  // written on the delegate queue before ended is signalled
  };
  // Shared by caller and completion, so the state lives until the later of them is done.
  auto pending = std::make_shared<Pending>();
  dataTaskWithRequest(std::move(request), [pending](std::optional<Data> data, URLResponsePtr response, ErrorPtr error) {
    pending->result = {std::move(data), std::move(response), std::move(error)};
    pending->ended.signal();
  })->resume();
  // The result is stored before the signal, so it is whole when read here.
  pending->ended.wait();
  return std::move(pending->result);
}

void URLSession::invalidateAndCancel() {
  std::vector<std::weak_ptr<URLSessionTask>> tasks;
  {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    // Swapped out under the lock and cancelled outside it, so cancel never runs with mutex_ held;
    // tasks already gone are skipped.
    tasks.swap(tasks_);
  }
  for (const auto& weak : tasks) {
    if (auto task = weak.lock()) task->cancel();
  }
}

}  // namespace platform
