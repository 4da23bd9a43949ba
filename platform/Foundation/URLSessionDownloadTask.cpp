/*
 * Makes download tasks whose bodies go to a file in the temporary directory, and clears such
 * files. Each task fixes its file name at construction from a fixed prefix, a fresh random UUID
 * and a suffix. The shared task code writes there and removes the file after delivery.
 * removeLeftoverFiles deletes any name of the same shape.
 */
#include "platform/Foundation/URLSessionDownloadTask.h"

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/UUID.h"

namespace platform {

namespace {

constexpr std::string_view kBodyFilePrefix = "Download_";
constexpr std::string_view kBodyFileSuffix = ".tmp";

}  // namespace

URLSessionDownloadTask::URLSessionDownloadTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                                               std::shared_ptr<DispatchQueue> delegateQueue, Completion completion)
    : URLSessionTask(taskIdentifier, std::move(request), resourceTimeout, std::move(delegateQueue)),
      temporaryPath_(FileManager::defaultManager().temporaryDirectory().path() + "/" + std::string(kBodyFilePrefix) +
                     UUID().uuidString() + std::string(kBodyFileSuffix)),
      completion_(std::move(completion)) {}

void URLSessionDownloadTask::removeLeftoverFiles() {
  auto& files = FileManager::defaultManager();
  const std::string folder = files.temporaryDirectory().path();
  if (files.isReachedThroughSymbolicLink(folder)) {
    NSLog("URLSessionDownloadTask: leaving the files in " + folder + ": it is reached through a symbolic link");
    return;
  }
  for (const auto& name : files.contentsOfDirectory(folder)) {
    // Only names with both the prefix and the suffix are removed, so other temporary files stay.
    if (name.starts_with(kBodyFilePrefix) && name.ends_with(kBodyFileSuffix)) files.removeItem(folder + "/" + name);
  }
}

void URLSessionDownloadTask::deliver(Outcome outcome) {
  // The completion is taken out so a second delivery returns early.
  auto completion = std::move(completion_);
  if (!completion) return;
  if (!outcome) return completion(std::nullopt, nullptr, outcome.error());
  std::optional<URL> location;
  // A success that carries no body file gives the completion no location, only the response.
  if (outcome->bodyFile) location = URL::fileURLWithPath(*outcome->bodyFile);
  completion(std::move(location), std::move(outcome->response), nullptr);
}

}  // namespace platform
