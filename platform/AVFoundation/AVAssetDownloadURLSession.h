#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVAggregateAssetDownloadTask.h"
#include "platform/AVFoundation/AVAssetDownloadDelegate.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URLSession.h"
#include "platform/Foundation/URLSessionConfiguration.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Downloads HLS titles for offline playback into package folders below the downloads folder, over
// http(s) with kept-alive connections, or from files. A session of a background configuration
// records its unfinished tasks under Library/, and a session made with the same identifier in a
// later run hands them back (suspended) through getAllTasks.
class AVAssetDownloadURLSession : public NSObject {
 public:
  // How every session of the process downloads; tests change it.
  struct Settings {
    // Files of one task in flight at once.
    size_t maxConcurrentFetches = 6;
    // Bytes the downloads folder may hold; a write beyond them fails with ENOSPC. None: the volume's.
    std::optional<uint64_t> storageQuotaBytes;
  };
  static Settings settings();
  static void setSettings(Settings settings);
  // For tests: sender is handed each progress report a task decided is due, to send when it
  // chooses; none sends them at once (as at the start).
  using ProgressReportSender = std::function<void(std::function<void()> send)>;
  static ProgressReportSender progressReportSender();
  static void setProgressReportSender(ProgressReportSender sender);

  // A session whose delegate (held weakly) hears of its tasks on delegateQueue.
  static std::shared_ptr<AVAssetDownloadURLSession> sessionWithConfiguration(
      URLSessionConfigurationPtr configuration, std::weak_ptr<AVAssetDownloadDelegate> delegate,
      std::shared_ptr<DispatchQueue> delegateQueue);

  AVAssetDownloadURLSession(URLSessionConfigurationPtr configuration, std::weak_ptr<AVAssetDownloadDelegate> delegate,
                            std::shared_ptr<DispatchQueue> delegateQueue);

  // A copy of the session's configuration.
  URLSessionConfigurationPtr configuration() const { return configuration_->copy(); }

  // A suspended task for the title of asset and the media of mediaSelections; none for an asset
  // that is neither a file nor at an http(s) URL. Artwork and options are not used. After a task of
  // the same asset failed, the new one continues in its package and fetches only what is missing.
  AVAggregateAssetDownloadTaskPtr aggregateAssetDownloadTaskWithURLAsset(
      const AVURLAssetPtr& asset, std::vector<AVMediaSelectionPtr> mediaSelections, std::string assetTitle,
      const std::optional<Data>& assetArtworkData, const std::optional<Dictionary>& options);
  // The tasks that have not completed, handed to completion on the delegate queue.
  void getAllTasksWithCompletionHandler(std::function<void(std::vector<AVAggregateAssetDownloadTaskPtr>)> completion);

  // For the tasks: the session that fetches their files; delivery of delegate calls on the delegate
  // queue; notes that a task's record changed.
  using DelegateCall = std::function<void(AVAssetDownloadDelegate&, const std::shared_ptr<AVAssetDownloadURLSession>&)>;
  const URLSessionPtr& fetchSession() const { return fetchSession_; }
  void deliver(DelegateCall call);
  void taskChanged();
  // Notes that a task ended. Once the records without it are on disk, ended runs on the delegate
  // queue, then call (when the delegate is still there).
  void taskEnded(uint64_t taskIdentifier, std::function<void()> ended, DelegateCall call);

 private:
  // The record file of a background session; none for other sessions.
  std::optional<std::string> recordPath() const;
  void restoreTasks();
  // The tasks that have not ended, in the order they were made.
  std::vector<AVAggregateAssetDownloadTaskPtr> unfinishedTasks() const;
  // Whether a record write must survive a power cut, or only the end of the process when no
  // recorded task has a package yet.
  enum class Flush { toDisk, unlessPackagesDepend };
  void saveTasks(Flush flush);
  // One flushed write of the records for every task that ended since the last, then their endings.
  void saveTasksThenDeliverEndings();
  std::optional<AVAssetDownloadPackage> takePackageOfFailedTask(const AVURLAssetPtr& asset);

  const URLSessionConfigurationPtr configuration_;
  const std::weak_ptr<AVAssetDownloadDelegate> delegate_;
  const std::shared_ptr<DispatchQueue> delegateQueue_;
  const URLSessionPtr fetchSession_;
  // Writes the records after tasks ended, one write for all that ended meanwhile.
  const std::shared_ptr<DispatchQueue> recordsQueue_;

  std::mutex saveMutex_;  // orders writes of the record file; held only while one is written
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out or writing
  std::map<uint64_t, AVAggregateAssetDownloadTaskPtr> tasks_;  // by task identifier, so in the order made
  struct Ending {
    std::function<void()> ended;
    DelegateCall call;
  };
  std::vector<Ending> endingsToDeliver_;  // of tasks gone from tasks_ whose records are not yet written
  bool endingsWriteQueued_ = false;
  // The packages of failed tasks, by asset, for the next task of that asset.
  std::vector<std::pair<std::weak_ptr<AVURLAsset>, AVAssetDownloadPackage>> packagesOfFailedTasks_;
  uint64_t nextTaskIdentifier_ = 1;
};

using AVAssetDownloadURLSessionPtr = std::shared_ptr<AVAssetDownloadURLSession>;

}  // namespace platform
