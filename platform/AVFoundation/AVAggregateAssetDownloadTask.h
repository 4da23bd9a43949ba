#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVMediaSelection.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/AVFoundation/HLS/HlsDownloadPlan.h"
#include "platform/CoreMedia/CMTimeRange.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URLSessionDownloadTask.h"

namespace platform {

class AVAssetDownloadDelegate;
class AVAssetDownloadURLSession;

// Downloads an HLS title and the media of its media selections into a package folder, several
// files at a time. Made suspended by its session; resume() starts it. A suspended task lets the
// files in flight land and fetches nothing more; resumed, it fetches only what is missing.
class AVAggregateAssetDownloadTask : public NSObject {
 public:
  enum class State { running, suspended, canceling, completed };

  // Made by the session; a task handed back after a relaunch, or continuing a failed one, comes with
  // the package it had.
  AVAggregateAssetDownloadTask(std::weak_ptr<AVAssetDownloadURLSession> session, uint64_t taskIdentifier,
                               AVURLAssetPtr asset, std::vector<AVMediaSelectionPtr> mediaSelections,
                               std::string assetTitle, std::optional<AVAssetDownloadPackage> package);

  uint64_t taskIdentifier() const { return taskIdentifier_; }
  const AVURLAssetPtr& URLAsset() const { return asset_; }
  const std::string& assetTitle() const { return assetTitle_; }
  // Turns completed on the delegate queue, right before the delegate hears of the end.
  State state() const;
  int64_t countOfBytesReceived() const;
  // An estimate until every file's size is known: sizes of the ranges not yet in, and the mean
  // size of the files so far for the whole files not yet in. Above the bytes received while any
  // file, fetched or in flight, is missing.
  int64_t countOfBytesExpectedToReceive() const;
  // Why the task ended; none while it runs and after success.
  ErrorPtr error() const;
  // The package folder, once the task has one.
  std::optional<AVAssetDownloadPackage> package() const;

  void resume();
  void suspend();
  // Ends the task with the cancelled error; a task that came with its package deletes it.
  void cancel();

 private:
  void start();
  // The title's playlists: those the asset loaded, else read now.
  Result<std::shared_ptr<const HlsTitle>> readTitle() const;
  // Starts fetches while the task runs and none has failed; ends it when all are in.
  void fetchMore();
  void fetched(size_t index, const std::optional<URL>& location, const URLResponsePtr& response, ErrorPtr error);
  // The file of resource index from the file a fetch brought, or why it is not.
  ErrorPtr store(size_t index, const std::optional<URL>& location, const URLResponsePtr& response, ErrorPtr error,
                 uint64_t& size);
  // Queues a report of the loaded time ranges for the delegate, unless one is already queued.
  void reportProgress();
  // Tells delegate what has landed, on the delegate queue, unless the task completed meanwhile.
  void deliverProgress(AVAssetDownloadDelegate& delegate, const std::shared_ptr<AVAssetDownloadURLSession>& session,
                       const AVMediaSelectionPtr& selection);
  // Ends the task with error: none for success. Its delegate hears of it once its record is gone.
  void finish(ErrorPtr error);
  void markCompleted();
  // Whether the media selections ask for rendition (by name, language and kind).
  bool wants(const HlsRendition& rendition) const;
  std::shared_ptr<AVAggregateAssetDownloadTask> self();

  const std::weak_ptr<AVAssetDownloadURLSession> session_;
  const uint64_t taskIdentifier_;
  const AVURLAssetPtr asset_;
  const std::vector<AVMediaSelectionPtr> mediaSelections_;
  const std::string assetTitle_;
  const bool cameWithPackage_;  // handed back after a relaunch, or continuing a failed task

  mutable std::mutex mutex_;  // guards the fields below; never held while fetching, writing or calling out
  State state_ = State::suspended;  // completed only once the end reaches the delegate queue
  bool started_ = false;
  bool finished_ = false;  // the end is decided: nothing starts, stops or resumes any more
  std::optional<AVAssetDownloadPackage> package_;
  std::optional<HlsDownloadPlan> plan_;
  size_t nextResource_ = 0;
  std::map<size_t, URLSessionDownloadTaskPtr> inFlight_;
  ErrorPtr failure_;  // the first failure; the task ends with it once nothing is in flight
  ErrorPtr error_;
  uint64_t bytesReceived_ = 0;
  uint64_t wholeFileBytes_ = 0;  // of the files fetched without a range, for the estimate
  size_t wholeFiles_ = 0;
  std::map<double, double> loadedSpans_;  // start to end of the spans of the variant's segments in
  bool progressReportQueued_ = false;
  size_t filesSinceReport_ = 0;  // landed since the last progress report was asked for
};

using AVAggregateAssetDownloadTaskPtr = std::shared_ptr<AVAggregateAssetDownloadTask>;

}  // namespace platform
