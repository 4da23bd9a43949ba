/*
 * Downloads titles for offline play through one background asset download session shared by the
 * process, keeping each title's DownloadStore entry current and passing the records the store
 * returns to the status callback. download prepares the entry, starts FairPlay key requests
 * through the key session manager, then starts an aggregate task; the session's delegate events
 * move the status on, report progress, and on failure restart the task or record a failure status.
 * Live tasks, titles and announced locations sit under _mutex; the session has its own
 * process-wide mutex. Licence requests reach the script by the licence callback and are kept for
 * resending.
 */
#include "TarselAVFoundation/PlayItemStorage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <utility>

#include "TarselAVFoundation/ContentKeyDiscovery.h"
#include "TarselAVFoundation/DownloadStore.h"
#include "TarselAVFoundation/FairPlayKeySessionManager.h"
#include "TarselAVFoundation/StoredPathCheck.h"
#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLSessionConfiguration.h"

namespace tarsel {
namespace {

using platform::Dictionary;
using platform::integerField;
using platform::stringField;
using platform::URL;
using platform::Value;

using Store = DownloadStore;

// The path of a location the session announced, relative to the home directory.
std::string relativeToHome(const URL& location) {
  // The trailing slash stops a sibling such as "/h2/x" from matching home "/h"; a path outside
  // home is returned whole, while "/h/D/a.movpkg" gives "D/a.movpkg".
  const std::string home = platform::FileManager::defaultManager().homeDirectory() + "/";
  const std::string path = location.path();
  return path.starts_with(home) ? path.substr(home.size()) : path;
}

std::string manifestUriOf(const platform::AVAggregateAssetDownloadTaskPtr& task) {
  // The manifest URI is the asset's absolute URL, the key both the store and tasksOf use for a
  // title.
  return task->URLAsset()->url().absoluteString();
}

// A failed title keeps its status until it is asked for again, whatever reports arrive late.
bool isFailureStatus(const std::optional<std::string>& status) {
  constexpr std::string_view kFailures[] = {PlayItemStorage::errorDownloading, PlayItemStorage::errorDownloadingLicense,
                                            PlayItemStorage::errorNetworkFailure,
                                            PlayItemStorage::errorInsufficientStorageSpace};
  // An absent status is never a failure.
  return status && std::find(std::begin(kFailures), std::end(kFailures), *status) != std::end(kFailures);
}

// Whether the task runs: the reports of a suspended, cancelled or completed one no longer count.
bool isRunning(const platform::AVAggregateAssetDownloadTaskPtr& task) {
  return task->state() == platform::AVAggregateAssetDownloadTask::State::running;
}

bool isCancellation(const platform::ErrorPtr& error) {
  // Only a cancellation in the URL error domain counts; the same code from another domain does
  // not.
  return error && error->domain() == platform::kNSURLErrorDomain && error->code() == platform::kNSURLErrorCancelled;
}

// handleTaskError treats this code, like ENOSPC, as running out of space.
constexpr int64_t kDiskFullCode = -11807;
constexpr char kCFNetworkErrorDomain[] = "kCFErrorDomainCFNetwork";
// A cancellation whose userInfo holds this key is reported as a download failure rather than
// ignored.
constexpr char kBackgroundTaskCancelledReasonKey[] = "NSURLErrorBackgroundTaskCancelledReasonKey";
// 2^20 bytes, so the "MB" this file reports are mebibytes.
constexpr double kBytesPerMebibyte = 1048576.0;
// Only folders with this suffix are candidates for removal as unrecorded packages.
constexpr char kPackageExtension[] = ".movpkg";

struct DownloadSessionState {
  std::mutex mutex;  // guards session: made on the module queue, read from every queue
  platform::AVAssetDownloadURLSessionPtr session;
};

DownloadSessionState& downloadSessionState() {
  // Allocated once and never destroyed, so it stays usable for calls made while statics are torn
  // down at exit.
  static auto* state = new DownloadSessionState;
  return *state;
}

// The package folder a location below the downloads folder lies in, or none.
std::optional<std::string> packageNameOf(const std::string& relativePath) {
  const std::string prefix = std::string(platform::kAssetDownloadsRelativePath) + "/";
  if (!relativePath.starts_with(prefix)) return std::nullopt;
  // With prefix "D/", "D/a.movpkg/x" gives "a.movpkg"; for "D/a.movpkg" find returns npos, the
  // length wraps to a huge value and substr stops at the end, giving "a.movpkg" as well.
  return relativePath.substr(prefix.size(), relativePath.find('/', prefix.size()) - prefix.size());
}

// Removes the package folders that this home's session made and neither a store entry nor a task
// names: those of downloads that killed runs left behind. Folders it cannot tell for its own stay, and
// a downloads folder reached through a symbolic link (another disk's, or one other homes share) is
// left whole. liveTasks is asked once the folder has been listed.
void removeUnrecordedPackages(const std::function<std::vector<platform::AVAggregateAssetDownloadTaskPtr>()>& liveTasks) {
  auto& files = platform::FileManager::defaultManager();
  const std::string prefix = std::string(platform::kAssetDownloadsRelativePath) + "/";
  const std::string folder = files.homeDirectory() + "/" + std::string(platform::kAssetDownloadsRelativePath);
  if (files.isReachedThroughSymbolicLink(folder)) {
    platform::NSLog("Keeping the unrecorded download packages: the download folder is reached through a symbolic link");
    return;
  }
  // Listed before liveTasks runs, so a package made after the listing is never considered.
  const std::vector<std::string> packages = files.contentsOfDirectory(folder);
  std::set<std::string> recorded;
  for (const auto& task : liveTasks()) {
    // A task whose package lies outside the folder adds "", which no listed name ending in the
    // package suffix can match.
    if (auto package = task->package()) recorded.insert(packageNameOf(package->relativePath()).value_or(""));
  }
  // Entries that are not dictionaries or hold no location record nothing.
  Store::forEachEntry([&](const std::string&, const Value& entry) {
    auto location = entry.isDictionary() ? stringField(entry.asDictionary(), Store::kDownloadLocationKey) : std::nullopt;
    if (location) recorded.insert(packageNameOf(*location).value_or(""));
  });
  for (const auto& name : packages) {
    if (!name.ends_with(kPackageExtension) || recorded.contains(name)) continue;
    const platform::AVAssetDownloadPackage package(prefix + name);
    // Packages another home's session made are left in place.
    if (!package.isMadeInThisHome()) continue;
    platform::NSLog("Removing the unrecorded download package " + name);
    package.remove();
  }
}

// Logs the message and completes with an error carrying it and the given type.
void failWith(const PlayItemStorage::DownloadCompletion& completion, const std::string& message, std::string_view type) {
  platform::NSLog(message);
  completion(TarselRuntimeError::make(message, std::string(type)));
}

}  // namespace

PlayItemStorage::PlayItemStorage(ConstructionToken, std::string sessionIdentifier, StatusCallback statusCallback,
                                 LicenseCallback licenseCallback, ProgressCallback progressCallback)
    : _sessionIdentifier(std::move(sessionIdentifier)),
      _statusCallback(std::move(statusCallback)),
      _licenseCallback(std::move(licenseCallback)),
      _progressCallback(std::move(progressCallback)) {}

std::shared_ptr<PlayItemStorage> PlayItemStorage::make(std::string sessionIdentifier, StatusCallback statusCallback,
                                                       LicenseCallback licenseCallback,
                                                       ProgressCallback progressCallback) {
  auto storage = std::make_shared<PlayItemStorage>(ConstructionToken{}, std::move(sessionIdentifier),
                                                   std::move(statusCallback), std::move(licenseCallback),
                                                   std::move(progressCallback));
  // The manager is made after construction because setting the storage as its delegate needs the
  // shared pointer make holds.
  storage->_ksm = std::make_shared<FairPlayKeySessionManager>();
  storage->_ksm->setLicenseRequestDelegate(std::static_pointer_cast<FairPlayLicenseDelegate>(storage));
  return storage;
}

bool PlayItemStorage::deleteDownloadedFile(const std::string& relativePath) {
  // Only paths inside the download folder are removed, so a stored location cannot delete anything
  // else.
  if (!StoredPathCheck::isDownloadLocation(relativePath)) {
    platform::NSLog("Refusing to delete \"" + relativePath + "\" outside the download folder");
    return false;
  }
  auto& files = platform::FileManager::defaultManager();
  // removeItem returns an error pointer; null means the item was removed.
  return files.removeItem(files.homeDirectory() + "/" + relativePath) == nullptr;
}

Dictionary PlayItemStorage::prepareEntry(const std::string& manifestUri) {
  // The store returns the entry and, only when it had to create one, the new record.
  auto prepared = Store::prepareEntry(manifestUri);
  // Reported once the storage task is over, so the callback may use the store.
  if (prepared.created) reportStatus(*prepared.created);
  return std::move(prepared.entry);
}

void PlayItemStorage::setStatus(const std::string& manifestUri, std::string_view status) {
  // Nothing is reported when the store returns no record.
  if (auto record = Store::setStatus(manifestUri, status)) reportStatus(*record);
}

void PlayItemStorage::updateEntry(const std::string& manifestUri, const Dictionary& newEntry,
                                  const platform::ErrorPtr& error) {
  changeEntry(
      manifestUri,
      [&](Dictionary& entry) {
        // Licence names are saved by their own storage tasks; one saved since the caller read the entry stays.
        const Value* licenses = entry.find(Store::kLicensesKey);
        // The stored licences are copied before the entry is overwritten, then put back over
        // whatever newEntry held.
        Value kept = licenses && licenses->isDictionary() ? *licenses : Value();
        entry = newEntry;
        if (kept.isDictionary()) entry.set(Store::kLicensesKey, std::move(kept));
      },
      error);
}

void PlayItemStorage::changeEntry(const std::string& manifestUri, const std::function<void(Dictionary&)>& change,
                                  const platform::ErrorPtr& error) {
  if (auto record = Store::changeEntry(manifestUri, change, error)) reportStatus(*record);
}

void PlayItemStorage::markDeleting(const std::string& manifestUri) {
  // Removing the entry is the deletion step; the record the store returns for it is reported like
  // any other change.
  if (auto record = Store::removeEntry(manifestUri)) reportStatus(*record);
}

void PlayItemStorage::reportStatus(const DownloadStatusData& record) const {
  // The callback is optional; without one, changes are stored silently.
  if (_statusCallback) _statusCallback(record);
}

// MARK: class-level operations

bool PlayItemStorage::canPlayOffline(const URL& manifestURL) {
  // A title with no stored location cannot play offline.
  auto location = Store::downloadedLocation(manifestURL);
  if (!location) return false;
  auto asset = std::make_shared<platform::AVURLAsset>(*location);
  // Both the asset cache and its offline-playable flag are needed.
  return asset->assetCache() && asset->assetCache()->isPlayableOffline();
}

void PlayItemStorage::resetProcessState() {
  std::lock_guard lock(downloadSessionState().mutex);
  // Dropping the session makes the next getAssetDownloadSession build a fresh one.
  downloadSessionState().session.reset();
}

// MARK: the download session

platform::AVAssetDownloadURLSessionPtr PlayItemStorage::getAssetDownloadSession() {
  platform::NSLog("PlayItemStorage.getAssetDownloadSession");
  std::lock_guard lock(downloadSessionState().mutex);
  auto& session = downloadSessionState().session;
  // Built lazily under the mutex, so concurrent callers share one session; as it is process-wide,
  // the first storage to build it supplies the identifier and becomes its delegate, with events on
  // the main queue.
  if (!session) {
    auto configuration = platform::URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(_sessionIdentifier);
    configuration->setAllowsCellularAccess(true);
    session = platform::AVAssetDownloadURLSession::sessionWithConfiguration(
        configuration, std::static_pointer_cast<PlayItemStorage>(shared_from_this()), platform::DispatchQueue::main());
  }
  return session;
}

bool PlayItemStorage::appStartup() {
  auto session = getAssetDownloadSession();
  // Without a session nothing is cancelled, cleaned or marked aborted.
  if (!session) return false;
  // Held weakly, so the pending handler does not keep the storage alive.
  std::weak_ptr<PlayItemStorage> weakSelf = std::static_pointer_cast<PlayItemStorage>(shared_from_this());
  session->getAllTasksWithCompletionHandler([weakSelf](std::vector<platform::AVAggregateAssetDownloadTaskPtr> tasks) {
    // Each task the session reports at startup is cancelled.
    for (const auto& task : tasks) task->cancel();
    // When the store cannot be read, every package would look unrecorded, so nothing is deleted.
    if (auto reason = Store::unreadableReason()) {
      return platform::NSLog("Keeping every download package, recorded or not: " + *reason);
    }
    // Read after the folder is listed: a task started meanwhile names its package before making it.
    removeUnrecordedPackages([&] {
      if (auto self = weakSelf.lock()) {
        std::lock_guard lock(self->_mutex);
        // Tasks this storage started since startup are added to the cancelled ones; if the storage
        // is gone only the cancelled list is used.
        tasks.insert(tasks.end(), self->_tasks.begin(), self->_tasks.end());
      }
      return tasks;
    });
  });
  // URIs are gathered first and changed afterwards, so the store is not modified while it is being
  // walked.
  std::vector<std::string> unfinished;
  Store::forEachEntry([&](const std::string& uri, const Value& entry) {
    auto status = entry.isDictionary() ? stringField(entry.asDictionary(), Store::kStatusKey) : std::nullopt;
    if (status && *status != kDownloaded) unfinished.push_back(uri);
  });
  // Every entry whose status is not downloaded becomes aborted, since no task from a previous run
  // carries on.
  for (const auto& uri : unfinished) setStatus(uri, kAborted);
  return true;
}

platform::AVAggregateAssetDownloadTaskPtr PlayItemStorage::startTask(const platform::AVAssetDownloadURLSessionPtr& session,
                                                                     const platform::AVURLAssetPtr& asset,
                                                                     const std::string& title) {
  // The selections need the loaded asset; one the main thread cannot wait for goes with the defaults.
  std::vector<platform::AVMediaSelectionPtr> selections;
  if (!platform::isMainThread() || asset->statusOfValue("playable") == platform::AVKeyValueStatus::loaded) {
    selections = asset->allMediaSelections();
  }
  auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, std::move(selections), title, std::nullopt,
                                                              std::nullopt);
  // A session that cannot make the task leaves nothing recorded.
  if (!task) return nullptr;
  {
    std::lock_guard lock(_mutex);
    // The title is kept by asset so that a restart can name the new task the same.
    _assetTitles[asset] = title;
    // Listed before resume, so any event the running task delivers finds it among the live tasks.
    _tasks.push_back(task);
  }
  task->resume();
  return task;
}

std::vector<platform::AVAggregateAssetDownloadTaskPtr> PlayItemStorage::tasksOf(const std::string& manifestUri) const {
  std::lock_guard lock(_mutex);
  std::vector<platform::AVAggregateAssetDownloadTaskPtr> found;
  for (const auto& task : _tasks) {
    // Several tasks can share a manifest URI, such as a restarted task and an older one not yet
    // completed, so all are returned.
    if (manifestUriOf(task) == manifestUri) found.push_back(task);
  }
  return found;
}

void PlayItemStorage::startKeyRequests(const URL& manifestURL, const URL& licenseURL,
                                       const std::optional<std::string>& certificate,
                                       const platform::AVURLAssetPtr& asset) {
  // With ids "a", "b", "a", two key sessions start: the repeated "a" is skipped by the set.
  std::vector<std::string> ids = ContentKeyDiscovery::getInventoryListFromAssetUrl(manifestURL);
  // One key session per key: a key named twice is asked for once.
  std::set<std::string> started;
  for (const auto& id : ids) {
    if (!started.insert(id).second) continue;
    auto keySession = _ksm->createContentKeySession();
    const std::string licenseName = Store::newLicenseFileName();
    // The licence name is stored before the request starts, so renew can find it later even if the
    // request is still outstanding.
    Store::saveLicenseName(manifestURL.absoluteString(), id, licenseName);
    // Offline request with no key request yet: inventory id, licence file name, manifest and
    // licence URLs, certificate and the new session.
    _ksm->startKeyRequest({true, id, licenseName, manifestURL, licenseURL, certificate, nullptr, keySession});
  }
  // Keys found by inventory id need no recipient; only an asset without ids falls through.
  if (!ids.empty()) return;
  auto keySession = _ksm->createContentKeySession();
  platform::NSLog("PlayItemStorage.download - Unable to find inventoryId registering key recipient instead");
  // With its session, so that the session's key requests find it.
  _ksm->registerPendingLicense({true, std::nullopt, std::nullopt, manifestURL, licenseURL, certificate, nullptr, keySession});
  keySession->addContentKeyRecipient(asset);
}

void PlayItemStorage::download(const URL& manifestURL, const std::optional<std::string>& licenseUri,
                               const std::string& title, const std::optional<std::string>& certificate,
                               DownloadCompletion completion) {
  platform::NSLog("PlayItemStorage.download");
  auto session = getAssetDownloadSession();
  if (!session) return failWith(completion, "Couldn't create download session, cancelling", errorDownloading);
  std::optional<URL> licenseURL;
  if (licenseUri) {
    licenseURL = URL::fromString(*licenseUri);
    // An unparsable licence URI fails before any entry is written.
    if (!licenseURL) return failWith(completion, "Invalid license url", errorDownloading);
  }
  auto asset = std::make_shared<platform::AVURLAsset>(manifestURL);
  const std::string manifestUri = manifestURL.absoluteString();
  // Prepared first so the entry exists, then rewritten through updateEntry, which keeps licence
  // names already stored.
  updateEntry(manifestUri, prepareEntry(manifestUri), nullptr);
  // A title downloaded again starts queued, so that its progress can move it on.
  changeEntry(
      manifestUri,
      [](Dictionary& entry) {
        auto status = stringField(entry, Store::kStatusKey);
        if (!status || std::find(inProgressStatuses.begin(), inProgressStatuses.end(), *status) == inProgressStatuses.end()) {
          entry.set(Store::kStatusKey, std::string(kQueued));
        }
      },
      nullptr);
  // Without a licence URL no key request is made and the task downloads alone.
  if (licenseURL) startKeyRequests(manifestURL, *licenseURL, certificate, asset);
  if (!startTask(session, asset, title)) {
    // The entry records the failure before the caller hears of it.
    statusChangeWithError(nullptr, manifestUri, errorDownloading);
    return failWith(completion, "Couldn't create download task, cancelling", errorDownloading);
  }
  // The task is running; completion does not wait for the download itself.
  completion(true);
}

void PlayItemStorage::renew(const URL& manifestURL, const URL& licenseURL, const std::string& certificate,
                            DownloadCompletion completion) {
  auto entry = Store::entry(manifestURL.absoluteString());
  const Value* licenses = entry ? entry->find(Store::kLicensesKey) : nullptr;
  // A missing entry, or one with no licence table, cannot be renewed.
  if (!licenses || !licenses->isDictionary()) return failWith(completion, "Could not find inventory id", errorDownloading);
  for (const auto& [inventoryId, licenseName] : licenses->asDictionary()) {
    // Non-string licence values are skipped rather than failing the renewal.
    if (!licenseName.isString()) continue;
    // Each stored licence gets a fresh key session for its renewal.
    _ksm->renewKeyRequest({true, inventoryId, licenseName.asString(), manifestURL, licenseURL, certificate, nullptr,
                           _ksm->createContentKeySession()});
  }
  completion(true);
}

bool PlayItemStorage::pause(const std::string& manifestUri) {
  if (!getAssetDownloadSession()) return false;
  auto tasks = tasksOf(manifestUri);
  // Tasks are suspended before the status is stored, the order didLoadTimeRange relies on to keep
  // a late report from overwriting the paused status.
  for (const auto& task : tasks) task->suspend();
  // With no live task for the title, the entry is left unchanged and the pause reports failure.
  if (tasks.empty()) return false;
  // Recreates the entry if it was removed meanwhile, so the status change has something to land
  // on.
  prepareEntry(manifestUri);
  changeEntry(manifestUri, [](Dictionary& entry) { entry.set(Store::kStatusKey, std::string(kDownloadPaused)); }, nullptr);
  return true;
}

bool PlayItemStorage::resume(const std::string& manifestUri) {
  if (!getAssetDownloadSession()) return false;
  auto tasks = tasksOf(manifestUri);
  if (tasks.empty()) return false;
  prepareEntry(manifestUri);
  // Queued is stored before the tasks resume, so their first progress report can move it to
  // downloading rather than being overwritten.
  changeEntry(manifestUri, [](Dictionary& entry) { entry.set(Store::kStatusKey, std::string(kQueued)); }, nullptr);
  for (const auto& task : tasks) task->resume();
  return true;
}

void PlayItemStorage::remove(const std::string& manifestUri, DownloadCompletion completion) {
  auto entry = Store::entry(manifestUri);
  auto status = entry ? stringField(*entry, Store::kStatusKey) : std::nullopt;
  // A title with no entry or no status has nothing to remove.
  if (!status) return completion(false);
  if (std::find(inProgressStatuses.begin(), inProgressStatuses.end(), *status) != inProgressStatuses.end()) {
    if (!getAssetDownloadSession()) {
      // Without a session the entry is still dropped, but the call reports failure.
      markDeleting(manifestUri);
      return completion(false);
    }
    // The cancelled tasks' completions delete what they had downloaded.
    auto tasks = tasksOf(manifestUri);
    for (const auto& task : tasks) task->cancel();
    markDeleting(manifestUri);
    // Succeeds only when at least one live task was cancelled.
    return completion(!tasks.empty());
  }
  // The files go first, so a failed delete keeps the entry that names them; files already gone count as deleted.
  if (auto location = stringField(*entry, Store::kDownloadLocationKey)) {
    // A failed delete counts only while the files still exist; if they are gone the entry is
    // removed anyway.
    if (!deleteDownloadedFile(*location) && Store::downloadedFilesExist(*entry, manifestUri)) {
      return completion(TarselRuntimeError::make("Failed to delete for " + manifestUri, std::string(errorDeleting)));
    }
  }
  markDeleting(manifestUri);
  completion(true);
}

void PlayItemStorage::getStored(std::function<void(std::vector<std::string>)> completion) {
  // Reads the store at each call, so the URIs reflect any reconciliation done just before.
  auto storedUris = [] {
    std::vector<std::string> uris;
    Store::forEachEntry([&](const std::string& uri, const Value&) { uris.push_back(uri); });
    return uris;
  };
  auto session = getAssetDownloadSession();
  if (!session) return completion(storedUris());
  session->getAllTasksWithCompletionHandler(
      [storedUris, completion = std::move(completion)](std::vector<platform::AVAggregateAssetDownloadTaskPtr> tasks) {
        // The store is reconciled only when the session has no task left, never while a download
        // may still write to it.
        if (tasks.empty()) Store::reconcileEntries();
        completion(storedUris());
      });
}

std::optional<std::string> PlayItemStorage::getStatus(const std::string& manifestUri) {
  auto entry = Store::entry(manifestUri);
  return entry ? stringField(*entry, Store::kStatusKey) : std::nullopt;
}

double PlayItemStorage::getAvailableStorageSizeMB() {
  auto bytes = platform::FileManager::defaultManager().availableCapacityForImportantUsage();
  // Unknown capacity reads as 0; 52428800 bytes gives 50.0.
  return static_cast<double>(bytes.value_or(0)) / kBytesPerMebibyte;
}

void PlayItemStorage::setLicense(const std::string& requestId, const std::string& license) {
  // Once a licence arrives, its resend data and retry count are dropped.
  _ksm->setLicense(requestId, license);
  std::lock_guard lock(_mutex);
  _licenseRequestRetryDataMap.erase(requestId);
  _licenseRequestRetryCounter.erase(requestId);
}

void PlayItemStorage::notifyFailureToRenewLicense(const std::string& requestId, const std::string&) {
  std::optional<LicenseRequestData> resend;
  {
    std::lock_guard lock(_mutex);
    auto request = _licenseRequestRetryDataMap.find(requestId);
    auto count = _licenseRequestRetryCounter.find(requestId);
    // A request is resent while its count is below kMaxRetries; the first failure stores 1, so
    // with a limit of 3 the fourth failure gives up.
    if (request != _licenseRequestRetryDataMap.end() &&
        (count == _licenseRequestRetryCounter.end() || count->second < kMaxRetries)) {
      _licenseRequestRetryCounter[requestId] = count == _licenseRequestRetryCounter.end() ? 1 : count->second + 1;
      resend = request->second;
    } else {
      // Given up for good: nothing of it is sent again.
      _licenseRequestRetryDataMap.erase(requestId);
      // The counter is kept at 0 rather than erased; with the request data gone, any later failure
      // for this id gives up at once.
      _licenseRequestRetryCounter[requestId] = 0;
    }
  }
  if (resend) {
    platform::NSLog("Retry failed license request");
    // Called after the lock is released, so the callback can call back into the storage, for
    // example setLicense, without blocking on _mutex.
    if (_licenseCallback) _licenseCallback(*resend);
    return;
  }
  // Only a request that is given up reaches the key session manager as a failed renewal.
  _ksm->failRenewal(requestId);
}

// MARK: session events

void PlayItemStorage::willDownloadToURL(const platform::AVAssetDownloadURLSessionPtr&,
                                        const platform::AVAggregateAssetDownloadTaskPtr& task, const URL& location) {
  platform::NSLog("Session finished");
  {
    std::lock_guard lock(_mutex);
    // The location is kept by task identifier for didCompleteWithError; a second announcement
    // replaces the first.
    _willDownloadToUrlMap.insert_or_assign(task->taskIdentifier(), location);
  }
  const std::string relativePath = relativeToHome(location);
  // Stored in the entry straight away, so a package still being written counts as recorded and
  // startup cleanup keeps it.
  changeEntry(manifestUriOf(task), [&](Dictionary& entry) { entry.set(Store::kDownloadLocationKey, relativePath); }, nullptr);
}

void PlayItemStorage::didLoadTimeRange(const platform::AVAssetDownloadURLSessionPtr&,
                                       const platform::AVAggregateAssetDownloadTaskPtr& task,
                                       const std::vector<platform::CMTimeRange>& loadedTimeRanges,
                                       const platform::CMTimeRange& timeRangeExpectedToLoad,
                                       const platform::AVMediaSelectionPtr&) {
  // Suspended, cancelled or completed tasks may still report; those reports are dropped.
  if (!isRunning(task)) return;
  const int64_t received = task->countOfBytesReceived();
  const int64_t expected = task->countOfBytesExpectedToReceive();
  double progress = 0;
  // Bytes are preferred: 500 of 1000 gives 0.5; with none received, loaded ranges of 30 s and 15 s
  // against 90 s expected also give 0.5.
  if (received >= 1) {
    progress = static_cast<double>(received) / static_cast<double>(expected);
  } else {
    for (const auto& range : loadedTimeRanges) {
      progress += range.duration.seconds() / timeRangeExpectedToLoad.duration.seconds();
    }
  }
  // An unknown or zero expectation must not reach the script as inf, NaN or beyond the whole.
  progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  platform::NSLog("Percentage complete: " + std::to_string(progress));
  const std::string manifestUri = manifestUriOf(task);
  auto entry = Store::entry(manifestUri);
  // The retry count shown to the script comes from the entry, 0 when absent.
  const int retries = static_cast<int>(entry ? integerField(*entry, Store::kRetryCounterKey).value_or(0) : 0);
  if (_progressCallback) _progressCallback({manifestUri, progress, expected, received, retries});
  // The task's state is read again inside the storage task: a pause suspends the task before it
  // stores its status, so a report that loses that race leaves the paused status in place.
  changeEntry(
      manifestUri,
      [&](Dictionary& entry) {
        if (!isRunning(task) || isFailureStatus(stringField(entry, Store::kStatusKey))) return;
        entry.set(Store::kStatusKey, std::string(kDownloading));
      },
      nullptr);
}

void PlayItemStorage::didCompleteWithError(const platform::AVAssetDownloadURLSessionPtr&,
                                           const platform::AVAggregateAssetDownloadTaskPtr& task,
                                           const platform::ErrorPtr& error) {
  std::optional<URL> location;
  {
    std::lock_guard lock(_mutex);
    // Removed from the live tasks first, so tasksOf and startup cleanup no longer see it whatever
    // happens next.
    std::erase(_tasks, task);
    if (auto found = _willDownloadToUrlMap.find(task->taskIdentifier()); found != _willDownloadToUrlMap.end()) {
      location = found->second;
      _willDownloadToUrlMap.erase(found);
    }
  }
  const std::string manifestUri = manifestUriOf(task);
  if (!location) {
    // Failed before its location was known: still the title's failure, with nothing to delete.
    if (error && !isCancellation(error)) handleTaskError(task, error);
    return;
  }
  if (!error) {
    bool known = false;
    const std::string relativePath = relativeToHome(*location);
    changeEntry(
        manifestUri,
        [&](Dictionary& entry) {
          // Set only if the store ran the change, meaning the entry still existed; a title removed
          // while downloading falls through and its files are deleted.
          known = true;
          entry.set(Store::kDownloadLocationKey, relativePath);
          entry.set(Store::kStatusKey, std::string(kDownloaded));
        },
        nullptr);
    std::lock_guard lock(_mutex);
    // A finished title's asset needs no title for restarts any more.
    _assetTitles.erase(task->URLAsset());
    if (known) return;
  }
  if (!error) {
    // Reached without an error only when the entry was gone.
    platform::NSLog("Unknown error type received, could not cast to NSError");
  } else if (handleTaskError(task, error)) {
    // A restarted task reuses the package, so it is not deleted.
    return;  // restarted: the files stay
  }
  // Failed, cancelled or unrecorded downloads lose their package.
  deleteDownloadedFile(relativeToHome(*location));
}

bool PlayItemStorage::handleTaskError(const platform::AVAggregateAssetDownloadTaskPtr& task,
                                      const platform::ErrorPtr& error) {
  const std::string manifestUri = manifestUriOf(task);
  bool restarted = false;
  // Either code is treated as out of space, so both record the same status.
  if (error->code() == kDiskFullCode || error->code() == ENOSPC) {
    // Out of space is the title's failure whichever layer ran out.
    statusChangeWithError(error, manifestUri, errorInsufficientStorageSpace);
  } else if (error->code() == platform::kNSURLErrorCancelled) {
    // Plain cancellations, as from remove, pause or startup, change no status; only one carrying
    // the background reason key is recorded, against the failing URL string from userInfo, which
    // may be absent.
    if (error->userInfo().contains(kBackgroundTaskCancelledReasonKey)) {
      statusChangeWithError(error, stringField(error->userInfo(), platform::kNSURLErrorFailingURLStringErrorKey),
                            errorDownloading);
    }
  } else if (restartDownload(task)) {
    restarted = true;
  } else {
    // URL and CFNetwork domain errors count as network failures; any other error is a general
    // download error.
    const bool network = error->domain() == platform::kNSURLErrorDomain || error->domain() == kCFNetworkErrorDomain;
    statusChangeWithError(error, manifestUri, network ? errorNetworkFailure : errorDownloading);
  }
  if (!restarted) {
    std::lock_guard lock(_mutex);
    // Kept only while a restart may still need it.
    _assetTitles.erase(task->URLAsset());
  }
  return restarted;
}

bool PlayItemStorage::restartDownload(const platform::AVAggregateAssetDownloadTaskPtr& task) {
  const std::string manifestUri = manifestUriOf(task);
  auto entry = Store::entry(manifestUri);
  auto retries = entry ? integerField(*entry, Store::kRetryCounterKey) : std::nullopt;
  // An entry with no retry counter is never restarted; with counter 2 and a limit of 3, one more
  // attempt is made.
  if (!retries || *retries >= kMaxRetries) return false;
  platform::AVAssetDownloadURLSessionPtr session;
  {
    std::lock_guard lock(downloadSessionState().mutex);
    // Read, never created here, so a restart after resetProcessState fails rather than building a
    // session.
    session = downloadSessionState().session;
  }
  std::string title;
  {
    std::lock_guard lock(_mutex);
    auto found = _assetTitles.find(task->URLAsset());
    if (found != _assetTitles.end()) title = found->second;
  }
  // The counter rises before the attempt, so a task that then fails to start still uses up a
  // retry.
  changeEntry(
      manifestUri,
      [](Dictionary& entry) { entry.set(Store::kRetryCounterKey, integerField(entry, Store::kRetryCounterKey).value_or(0) + 1); },
      nullptr);
  // A title not found is passed as empty.
  if (!session || !startTask(session, task->URLAsset(), title)) {
    platform::NSLog("Couldn't create download task, cancelling");
    return false;
  }
  platform::NSLog("Retry download for network related error");
  return true;
}

void PlayItemStorage::statusChangeWithError(const platform::ErrorPtr& error,
                                            const std::optional<std::string>& manifestUri, std::string_view status) {
  if (error) {
    platform::NSLog("Error with download: " + error->localizedDescription());
    if (auto suggestion = error->localizedRecoverySuggestion(); !suggestion.empty()) {
      platform::NSLog("Possible recovery: " + suggestion);
    }
  }
  // Without a URI the error is only logged.
  if (!manifestUri) return;
  changeEntry(*manifestUri, [&](Dictionary& entry) { entry.set(Store::kStatusKey, std::string(status)); }, error);
}

// MARK: licence requests

void PlayItemStorage::makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                                         const std::string& inventoryId, const std::string& licenseUri) {
  LicenseRequestData request{requestId, serverPlaybackContext, inventoryId, licenseUri};
  {
    std::lock_guard lock(_mutex);
    // Kept for resending; a second request with the same id replaces the first.
    _licenseRequestRetryDataMap.insert_or_assign(requestId, request);
  }
  if (_licenseCallback) _licenseCallback(request);
}

void PlayItemStorage::licenseRequestFailed(const std::string& assetUrl, const platform::ErrorPtr& error) {
  // Every live task for the asset is cancelled, and their plain cancellations leave the licence
  // failure status as the one recorded.
  for (const auto& task : tasksOf(assetUrl)) task->cancel();
  statusChangeWithError(error, assetUrl, errorDownloadingLicense);
}

}  // namespace tarsel
