#pragma once

#include <memory>
#include <vector>

#include "platform/AVFoundation/AVMediaSelection.h"
#include "platform/CoreMedia/CMTimeRange.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/URL.h"

namespace platform {

class AVAssetDownloadURLSession;
class AVAggregateAssetDownloadTask;

// What an asset download session tells about its tasks, on its delegate queue.
class AVAssetDownloadDelegate {
 public:
  virtual ~AVAssetDownloadDelegate() = default;

  // The task keeps the title in the folder at location.
  virtual void willDownloadToURL(const std::shared_ptr<AVAssetDownloadURLSession>& session,
                                 const std::shared_ptr<AVAggregateAssetDownloadTask>& task, const URL& location) = 0;
  // More of the title is on disk: loadedTimeRanges of timeRangeExpectedToLoad, for mediaSelection.
  virtual void didLoadTimeRange(const std::shared_ptr<AVAssetDownloadURLSession>& session,
                                const std::shared_ptr<AVAggregateAssetDownloadTask>& task,
                                const std::vector<CMTimeRange>& loadedTimeRanges,
                                const CMTimeRange& timeRangeExpectedToLoad,
                                const AVMediaSelectionPtr& mediaSelection) = 0;
  // The task ended: error is none on success, else an NSURLErrorDomain error (cancellation
  // included) or a POSIX one (ENOSPC).
  virtual void didCompleteWithError(const std::shared_ptr<AVAssetDownloadURLSession>& session,
                                    const std::shared_ptr<AVAggregateAssetDownloadTask>& task,
                                    const ErrorPtr& error) = 0;
};

}  // namespace platform
