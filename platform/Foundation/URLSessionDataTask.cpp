/*
 * Hands a data task's outcome to its completion: the body and response on success, or no data, no
 * response and the error on failure.
 */
#include "platform/Foundation/URLSessionDataTask.h"

namespace platform {

URLSessionDataTask::URLSessionDataTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                                       std::shared_ptr<DispatchQueue> delegateQueue, Completion completion)
    : URLSessionTask(taskIdentifier, std::move(request), resourceTimeout, std::move(delegateQueue)),
      completion_(std::move(completion)) {}

void URLSessionDataTask::deliver(Outcome outcome) {
  // The completion is moved out, so it runs once and a repeated deliver finds it empty.
  auto completion = std::move(completion_);
  if (!completion) return;
  if (!outcome) return completion(std::nullopt, nullptr, outcome.error());
  completion(std::move(outcome->data), std::move(outcome->response), nullptr);
}

}  // namespace platform
