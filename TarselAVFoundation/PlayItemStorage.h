#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarselAVFoundation/DownloadProgressData.h"
#include "TarselAVFoundation/DownloadStatusData.h"
#include "TarselAVFoundation/FairPlayLicenseDelegate.h"
#include "TarselAVFoundation/LicenseRequestData.h"
#include "TarselAVFoundation/TarselRuntimeError.h"
#include "platform/AVFoundation/AVAssetDownloadDelegate.h"
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

class FairPlayKeySessionManager;

// Downloads titles for offline viewing and keeps their records: the download store (DownloadStore)
// and one licence file per persistable content key in the Documents directory. The asset download session's events
// arrive on the main queue; the operations the download module calls run on its queue.
class PlayItemStorage : public platform::NSObject,
                        public platform::AVAssetDownloadDelegate,
                        public FairPlayLicenseDelegate {
 public:
  using StatusCallback = std::function<void(const DownloadStatusData&)>;
  using LicenseCallback = std::function<void(const LicenseRequestData&)>;
  using ProgressCallback = std::function<void(const DownloadProgressData&)>;
  // The answer of a download operation, or its failure; its completion is called once.
  using DownloadResult = platform::Result<bool, TarselRuntimeErrorPtr>;
  using DownloadCompletion = std::function<void(DownloadResult)>;

  // Status words of a store entry.
  static constexpr std::string_view kQueued = "QUEUED";
  static constexpr std::string_view kDownloading = "DOWNLOADING";
  static constexpr std::string_view kDownloadPaused = "DOWNLOAD_PAUSED";
  static constexpr std::string_view kDownloaded = "DOWNLOADED";
  static constexpr std::string_view kAborted = "ABORTED";
  // Reported when an entry leaves the store; never stored.
  static constexpr std::string_view kDeleting = "DELETING";
  static constexpr std::string_view errorDeleting = "ERROR_DELETING";
  static constexpr std::string_view errorDownloading = "ERROR_DOWNLOADING";
  static constexpr std::string_view errorDownloadingLicense = "ERROR_DOWNLOADING_LICENSE";
  static constexpr std::string_view errorNetworkFailure = "ERROR_NETWORK_FAILURE";
  static constexpr std::string_view errorInsufficientStorageSpace = "ERROR_INSUFFICIENT_STORAGE_SPACE";
  // The statuses of unfinished downloads.
  static constexpr std::array<std::string_view, 3> inProgressStatuses = {kQueued, kDownloading, kDownloadPaused};
  // Automatic restarts of a failed download, and re-sends of a failed licence request.
  static constexpr int kMaxRetries = 5;

  // A manager whose store changes go to statusCallback; the store is not read yet.
  static std::shared_ptr<PlayItemStorage> make(std::string sessionIdentifier, StatusCallback statusCallback,
                                               LicenseCallback licenseCallback, ProgressCallback progressCallback);

  // Removes the downloaded file or folder at a path relative to the home directory.
  static bool deleteDownloadedFile(const std::string& relativePath);
  // Whether the downloaded copy of manifestURL plays with no network.
  static bool canPlayOffline(const platform::URL& manifestURL);
  // Forgets the process's download session and the tasks it made, as a new process starts; for
  // relaunch tests.
  static void resetProcessState();

  // The process's download session, made on first use with this manager as its delegate.
  platform::AVAssetDownloadURLSessionPtr getAssetDownloadSession();
  // Cancels the tasks a session of an earlier run handed back and marks every unfinished title
  // "ABORTED"; false without a session.
  bool appStartup();
  void download(const platform::URL& manifestURL, const std::optional<std::string>& licenseUri,
                const std::string& title, const std::optional<std::string>& certificate,
                DownloadCompletion completion);
  // Asks for a new licence for every key of the title; each file is replaced once its licence is written.
  void renew(const platform::URL& manifestURL, const platform::URL& licenseURL, const std::string& certificate,
             DownloadCompletion completion);
  // Suspends the title's tasks; answers whether there was one. Never waits for another queue.
  bool pause(const std::string& manifestUri);
  // Resumes the title's tasks and marks it "QUEUED"; answers whether there was one.
  bool resume(const std::string& manifestUri);
  // Deletes the title's files, then its entry; licence files stay.
  void remove(const std::string& manifestUri, DownloadCompletion completion);
  // The stored manifest URIs, on the delegate queue once the session answers.
  void getStored(std::function<void(std::vector<std::string>)> completion);
  std::optional<std::string> getStatus(const std::string& manifestUri);
  // Free space for the application's important data, in mebibytes.
  double getAvailableStorageSizeMB();
  void setLicense(const std::string& requestId, const std::string& license);
  // Re-sends the request's licence request up to kMaxRetries times, then gives the key up.
  void notifyFailureToRenewLicense(const std::string& requestId, const std::string& error);

  // The title's entry, created as "QUEUED" (and reported) when missing; legacy entries are brought
  // to the current form.
  platform::Dictionary prepareEntry(const std::string& manifestUri);
  // Stores and reports a status that differs from the stored one.
  void setStatus(const std::string& manifestUri, std::string_view status);
  // Stores newEntry over an existing entry when its status, location or retry count differ; a
  // status change is reported with error.
  void updateEntry(const std::string& manifestUri, const platform::Dictionary& newEntry,
                   const platform::ErrorPtr& error);
  // Removes the title's entry and reports "DELETING".
  void markDeleting(const std::string& manifestUri);

  // The download session's events (main queue).
  void willDownloadToURL(const platform::AVAssetDownloadURLSessionPtr& session,
                         const platform::AVAggregateAssetDownloadTaskPtr& task, const platform::URL& location) override;
  void didLoadTimeRange(const platform::AVAssetDownloadURLSessionPtr& session,
                        const platform::AVAggregateAssetDownloadTaskPtr& task,
                        const std::vector<platform::CMTimeRange>& loadedTimeRanges,
                        const platform::CMTimeRange& timeRangeExpectedToLoad,
                        const platform::AVMediaSelectionPtr& mediaSelection) override;
  void didCompleteWithError(const platform::AVAssetDownloadURLSessionPtr& session,
                            const platform::AVAggregateAssetDownloadTaskPtr& task,
                            const platform::ErrorPtr& error) override;

  // The key session manager's requests (its queues).
  void licenseRequestFailed(const std::string& assetUrl, const platform::ErrorPtr& error) override;
  void makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                          const std::string& inventoryId, const std::string& licenseUri) override;

  const std::shared_ptr<FairPlayKeySessionManager>& keySessionManager() const { return _ksm; }

 private:
  struct ConstructionToken {};

 public:
  PlayItemStorage(ConstructionToken, std::string sessionIdentifier, StatusCallback statusCallback,
                  LicenseCallback licenseCallback, ProgressCallback progressCallback);

 private:
  void reportStatus(const DownloadStatusData& record) const;
  // Applies change to the title's entry inside one storage task; stores it when its status,
  // location or retry count changed, and reports a status change with error afterwards.
  void changeEntry(const std::string& manifestUri, const std::function<void(platform::Dictionary&)>& change,
                   const platform::ErrorPtr& error);
  void statusChangeWithError(const platform::ErrorPtr& error, const std::optional<std::string>& manifestUri,
                             std::string_view status);
  // Maps a failed task's error to its status, restarting the download when it may; true when restarted.
  bool handleTaskError(const platform::AVAggregateAssetDownloadTaskPtr& task, const platform::ErrorPtr& error);
  bool restartDownload(const platform::AVAggregateAssetDownloadTaskPtr& task);
  // Makes and starts a task of the session for asset, kept among this manager's tasks.
  platform::AVAggregateAssetDownloadTaskPtr startTask(const platform::AVAssetDownloadURLSessionPtr& session,
                                                      const platform::AVURLAssetPtr& asset, const std::string& title);
  // This manager's unfinished tasks of the title.
  std::vector<platform::AVAggregateAssetDownloadTaskPtr> tasksOf(const std::string& manifestUri) const;
  void startKeyRequests(const platform::URL& manifestURL, const platform::URL& licenseURL,
                        const std::optional<std::string>& certificate, const platform::AVURLAssetPtr& asset);

  // Set once in the constructor and only read afterwards, from any thread.
  const std::string _sessionIdentifier;
  const StatusCallback _statusCallback;
  const LicenseCallback _licenseCallback;
  const ProgressCallback _progressCallback;
  std::shared_ptr<FairPlayKeySessionManager> _ksm;  // set in make(), read-only afterwards

  mutable std::mutex _mutex;  // guards the fields below; never held while calling out
  std::map<uint64_t, platform::URL> _willDownloadToUrlMap;  // task identifier -> announced location
  std::map<platform::AVURLAssetPtr, std::string> _assetTitles;  // forgotten when the title's task ends for good
  std::vector<platform::AVAggregateAssetDownloadTaskPtr> _tasks;  // made by this manager, until they complete
  std::map<std::string, LicenseRequestData> _licenseRequestRetryDataMap;
  std::map<std::string, int> _licenseRequestRetryCounter;
};

}  // namespace tarsel
