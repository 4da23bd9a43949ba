#include "platform/Foundation/URLSession.h"

#include <algorithm>

namespace platform {
namespace {

std::atomic<uint64_t> nextTaskIdentifier{1};

}  // namespace

std::shared_ptr<URLSession> URLSession::sharedSession() {
  static auto* session = new std::shared_ptr<URLSession>(
      sessionWithConfiguration(URLSessionConfiguration::defaultSessionConfiguration()));
  return *session;
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(const URLSessionConfigurationPtr& configuration,
                                                                 std::shared_ptr<DispatchQueue> delegateQueue) {
  if (!delegateQueue) delegateQueue = DispatchQueue::make("URLSession.delegateQueue");
  auto copied = configuration ? configuration->copy() : URLSessionConfiguration::defaultSessionConfiguration();
  return std::make_shared<URLSession>(std::move(copied), std::move(delegateQueue));
}

URLSession::URLSession(URLSessionConfigurationPtr configuration, std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(std::move(configuration)), delegateQueue_(std::move(delegateQueue)) {}

URLSessionDataTaskPtr URLSession::dataTaskWithRequest(URLRequest request, URLSessionDataTask::Completion completion) {
  for (const auto& [field, value] : configuration_->httpAdditionalHeaders()) {
    if (!request.valueForHTTPHeaderField(field)) request.setValue(value, field);
  }
  request.setTimeoutInterval(std::min(request.timeoutInterval(), configuration_->timeoutIntervalForRequest()));
  auto task = std::make_shared<URLSessionDataTask>(nextTaskIdentifier++, std::move(request),
                                                   configuration_->timeoutIntervalForResource(), delegateQueue_,
                                                   std::move(completion));
  bool invalidated;
  {
    std::lock_guard lock(mutex_);
    invalidated = invalidated_;
    std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
    tasks_.push_back(task);
  }
  if (invalidated) task->cancel();
  return task;
}

URLSessionDataTaskPtr URLSession::dataTaskWithURL(const URL& url, URLSessionDataTask::Completion completion) {
  return dataTaskWithRequest(URLRequest(url), std::move(completion));
}

void URLSession::invalidateAndCancel() {
  std::vector<std::weak_ptr<URLSessionDataTask>> tasks;
  {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    tasks.swap(tasks_);
  }
  for (const auto& weak : tasks) {
    if (auto task = weak.lock()) task->cancel();
  }
}

}  // namespace platform
