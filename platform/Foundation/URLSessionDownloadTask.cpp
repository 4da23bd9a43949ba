#include "platform/Foundation/URLSessionDownloadTask.h"

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UUID.h"

namespace platform {

URLSessionDownloadTask::URLSessionDownloadTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                                               std::shared_ptr<DispatchQueue> delegateQueue, Completion completion)
    : URLSessionTask(taskIdentifier, std::move(request), resourceTimeout, std::move(delegateQueue)),
      temporaryPath_(FileManager::defaultManager().temporaryDirectory().path() + "/Download_" + UUID().uuidString() +
                     ".tmp"),
      completion_(std::move(completion)) {}

void URLSessionDownloadTask::deliver(Outcome outcome) {
  auto completion = std::move(completion_);
  if (!completion) return;
  std::optional<URL> location;
  if (outcome.bodyFile) location = URL::fileURLWithPath(*outcome.bodyFile);
  completion(std::move(location), std::move(outcome.response), std::move(outcome.error));
}

}  // namespace platform
