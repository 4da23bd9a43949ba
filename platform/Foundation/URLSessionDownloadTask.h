#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/URL.h"
#include "platform/Foundation/URLSessionTask.h"

namespace platform {

// A load whose body goes to a temporary file as it arrives, never whole into memory. The completion
// gets the file's location with the response, or the error; the file is removed once the
// completion returns, so a completion that keeps it moves it elsewhere.
class URLSessionDownloadTask : public URLSessionTask {
 public:
  using Completion = std::function<void(std::optional<URL> location, URLResponsePtr response, ErrorPtr error)>;

  URLSessionDownloadTask(uint64_t taskIdentifier, URLRequest request, double resourceTimeout,
                         std::shared_ptr<DispatchQueue> delegateQueue, Completion completion);

  // Removes the partly written bodies that the downloads of a killed run left in the temporary
  // directory; for launch, before any download starts. A temporary directory that is a symbolic link
  // is left alone, with a log line.
  static void removeLeftoverFiles();

 private:
  std::optional<std::string> bodyFilePath() const override { return temporaryPath_; }
  void deliver(Outcome outcome) override;

  const std::string temporaryPath_;  // in the temporary directory, on the home's volume
  Completion completion_;            // taken by the one delivery
};

using URLSessionDownloadTaskPtr = std::shared_ptr<URLSessionDownloadTask>;

}  // namespace platform
