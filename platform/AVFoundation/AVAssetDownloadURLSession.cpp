/*
 * Runs aggregate asset download tasks and, for a session with a background identifier, keeps a
 * property-list record of its unfinished tasks in the Library folder, from which
 * sessionWithConfiguration rebuilds them. Tasks live in tasks_ under mutex_; creating or changing
 * one rewrites the record, while endings are batched: taskEnded queues an ending, hops through the
 * delegate queue to the records queue, writes the record flushed, then runs each ending and its
 * delegate call on the delegate queue. Packages of tasks that failed other than by cancellation
 * are kept, keyed weakly by asset, for the next task of that asset.
 */
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"

#include <algorithm>
#include <utility>

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/PropertyListSerialization.h"

namespace platform {

namespace {

constexpr char kRecordsFolder[] = "BackgroundSessions";
constexpr char kIdentifierKey[] = "taskIdentifier";
constexpr char kURLKey[] = "url";
constexpr char kTitleKey[] = "title";
constexpr char kLocationKey[] = "location";
// Request timeout given to the fetch session only.
constexpr double kFetchIdleTimeoutSeconds = 30;

struct SharedSettings {
  std::mutex mutex;  // guards both fields, set by tests and read by every task
  AVAssetDownloadURLSession::Settings settings;
  AVAssetDownloadURLSession::ProgressReportSender progressReportSender;
};

SharedSettings& sharedSettings() {
  // Made once and never destroyed, so code reading the settings during process exit does not meet
  // a destroyed object.
  static auto* instance = new SharedSettings;
  return *instance;
}

// Letters, digits, '.', '-' and '_' of a background identifier, for its record file's name.
std::string recordName(const std::string& identifier) {
  std::string name;
  // Example: "bg.session/1" gives "bg.session_1.plist"; every other byte becomes '_', so the name
  // stays one component inside the records folder.
  for (unsigned char c : identifier) name += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? char(c) : '_';
  return name + ".plist";
}

}  // namespace

AVAssetDownloadURLSession::Settings AVAssetDownloadURLSession::settings() {
  std::lock_guard lock(sharedSettings().mutex);
  return sharedSettings().settings;
}

void AVAssetDownloadURLSession::setSettings(Settings settings) {
  std::lock_guard lock(sharedSettings().mutex);
  sharedSettings().settings = settings;
}

AVAssetDownloadURLSession::ProgressReportSender AVAssetDownloadURLSession::progressReportSender() {
  std::lock_guard lock(sharedSettings().mutex);
  return sharedSettings().progressReportSender;
}

void AVAssetDownloadURLSession::setProgressReportSender(ProgressReportSender sender) {
  std::lock_guard lock(sharedSettings().mutex);
  sharedSettings().progressReportSender = std::move(sender);
}

std::shared_ptr<AVAssetDownloadURLSession> AVAssetDownloadURLSession::sessionWithConfiguration(
    URLSessionConfigurationPtr configuration, std::weak_ptr<AVAssetDownloadDelegate> delegate,
    std::shared_ptr<DispatchQueue> delegateQueue) {
  auto session = std::make_shared<AVAssetDownloadURLSession>(std::move(configuration), std::move(delegate),
                                                             std::move(delegateQueue));
  // Done after construction because restoreTasks needs shared_from_this, which works only once a
  // shared_ptr owns the session.
  session->restoreTasks();
  return session;
}

// A null configuration falls back to the default one, and a null queue to one the session makes.
AVAssetDownloadURLSession::AVAssetDownloadURLSession(URLSessionConfigurationPtr configuration,
                                                     std::weak_ptr<AVAssetDownloadDelegate> delegate,
                                                     std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(configuration ? configuration->copy() : URLSessionConfiguration::defaultSessionConfiguration()),
      delegate_(std::move(delegate)),
      delegateQueue_(delegateQueue ? std::move(delegateQueue) : DispatchQueue::make("AVAssetDownloadURLSession")),
      fetchSession_([&] {
        auto fetching = configuration_->copy();
        fetching->setTimeoutIntervalForRequest(kFetchIdleTimeoutSeconds);
        // A fetched file is moved into place, and the next one started, on the thread that fetched
        // it: no hop through a queue between one file and the next, and files side by side land
        // side by side on the transfer threads.
        return URLSession::sessionCompletingOnLoadingThread(fetching);
      }()),
      recordsQueue_(DispatchQueue::make("AVAssetDownloadURLSession records")) {}

AVAggregateAssetDownloadTaskPtr AVAssetDownloadURLSession::aggregateAssetDownloadTaskWithURLAsset(
    const AVURLAssetPtr& asset, std::vector<AVMediaSelectionPtr> mediaSelections, std::string assetTitle,
    const std::optional<Data>&, const std::optional<Dictionary>&) {
  if (!asset) return nullptr;
  const std::string scheme = asset->url().scheme();
  // Only file, http and https assets can be downloaded; any other scheme, or no asset, gives no
  // task.
  if (scheme != "file" && scheme != "http" && scheme != "https") return nullptr;
  std::optional<AVAssetDownloadPackage> package = takePackageOfFailedTask(asset);
  // A failed task's package is reused only while its folder still exists; otherwise the new task
  // starts without one.
  if (package && !FileManager::defaultManager().fileExists(package->path())) package.reset();
  AVAggregateAssetDownloadTaskPtr task;
  {
    std::lock_guard lock(mutex_);
    // The identifier is taken and advanced under the lock, so no two tasks made here share one.
    task = std::make_shared<AVAggregateAssetDownloadTask>(
        std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this()), nextTaskIdentifier_++, asset,
        std::move(mediaSelections), std::move(assetTitle), std::move(package));
    tasks_.emplace(task->taskIdentifier(), task);
  }
  // A task without a package has nothing on disk that depends on its record, and starting it
  // writes the record again, flushed.
  saveTasks(Flush::unlessPackagesDepend);
  return task;
}

void AVAssetDownloadURLSession::getAllTasksWithCompletionHandler(
    std::function<void(std::vector<AVAggregateAssetDownloadTaskPtr>)> completion) {
  // The completion runs on the delegate queue with the unfinished tasks as they stand when it
  // runs.
  delegateQueue_->async([self = std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this()),
                         completion = std::move(completion)] { completion(self->unfinishedTasks()); });
}

std::vector<AVAggregateAssetDownloadTaskPtr> AVAssetDownloadURLSession::unfinishedTasks() const {
  std::lock_guard lock(mutex_);
  std::vector<AVAggregateAssetDownloadTaskPtr> tasks;
  tasks.reserve(tasks_.size());
  for (const auto& [identifier, task] : tasks_) tasks.push_back(task);
  return tasks;
}

void AVAssetDownloadURLSession::deliver(DelegateCall call) {
  delegateQueue_->async([self = std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this()),
                         call = std::move(call)] {
    // The delegate is held weakly: calls delivered after it is gone are dropped, while the
    // captured session stays alive until the call runs.
    if (auto delegate = self->delegate_.lock()) call(*delegate, self);
  });
}

void AVAssetDownloadURLSession::taskChanged() { saveTasks(Flush::toDisk); }

void AVAssetDownloadURLSession::taskEnded(uint64_t taskIdentifier, std::function<void()> ended, DelegateCall call) {
  bool writeQueued = false;
  {
    std::lock_guard lock(mutex_);
    if (auto found = tasks_.find(taskIdentifier); found != tasks_.end()) {
      const AVAggregateAssetDownloadTaskPtr& task = found->second;
      const ErrorPtr error = task->error();
      // Cancellation is recognised only as NSURLErrorCancelled in NSURLErrorDomain; every other
      // error counts as a failure.
      const bool cancelled = error && error->domain() == kNSURLErrorDomain && error->code() == kNSURLErrorCancelled;
      // Only a failed task's package is kept for reuse; packages of finished and cancelled tasks
      // are not.
      if (auto package = task->package(); package && error && !cancelled) {
        packagesOfFailedTasks_.emplace_back(task->URLAsset(), *package);
      }
      // Removed before the write is queued, so the record that write makes already leaves this
      // task out.
      tasks_.erase(found);
    }
    endingsToDeliver_.push_back({std::move(ended), std::move(call)});
    // Only the first ending since the last write schedules one: when three tasks end back to back,
    // the first sets the flag and queues the write, and the other two join its batch.
    writeQueued = std::exchange(endingsWriteQueued_, true);
  }
  if (writeQueued) return;
  // The write waits for what the delegate queue runs now, which the endings could not overtake
  // anyway: tasks that the delegate ends in one go (all of them, at launch) share one write.
  delegateQueue_->async([self = std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this())] {
    self->recordsQueue_->async([self] { self->saveTasksThenDeliverEndings(); });
  });
}

void AVAssetDownloadURLSession::saveTasksThenDeliverEndings() {
  std::vector<Ending> endings;
  {
    std::lock_guard lock(mutex_);
    // Taking the endings and clearing the flag under one lock means an ending that arrives after
    // this point queues a write of its own, so none is left undelivered.
    endings = std::exchange(endingsToDeliver_, {});
    endingsWriteQueued_ = false;
  }
  // Flushed before the delegate hears of the end: a task handed back after a power cut would
  // otherwise be cancelled, and its package removed, though the title was finished. Tasks that end
  // while one write waits or runs share the next.
  saveTasks(Flush::toDisk);
  delegateQueue_->async([self = std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this()),
                         endings = std::move(endings)] {
    for (const auto& ending : endings) {
      // Each ending runs before its delegate call, in the order the tasks ended.
      ending.ended();
      if (auto delegate = self->delegate_.lock()) ending.call(*delegate, self);
    }
  });
}

std::optional<AVAssetDownloadPackage> AVAssetDownloadURLSession::takePackageOfFailedTask(const AVURLAssetPtr& asset) {
  std::lock_guard lock(mutex_);
  // Entries whose asset is gone are dropped first, since no caller can hand that asset in again.
  std::erase_if(packagesOfFailedTasks_, [](const auto& left) { return left.first.expired(); });
  // Matched by the asset object itself, not by its URL: a new asset for the same address finds
  // nothing.
  auto found = std::find_if(packagesOfFailedTasks_.begin(), packagesOfFailedTasks_.end(),
                            [&](const auto& left) { return left.first.lock() == asset; });
  if (found == packagesOfFailedTasks_.end()) return std::nullopt;
  AVAssetDownloadPackage package = found->second;
  packagesOfFailedTasks_.erase(found);
  return package;
}

std::optional<std::string> AVAssetDownloadURLSession::recordPath() const {
  // A session without a background identifier keeps no record, so it neither restores nor saves
  // tasks.
  if (configuration_->identifier().empty()) return std::nullopt;
  return FileManager::defaultManager().libraryDirectory().path() + "/" + kRecordsFolder + "/" +
         recordName(configuration_->identifier());
}

void AVAssetDownloadURLSession::restoreTasks() {
  auto path = recordPath();
  if (!path) return;
  auto data = FileManager::defaultManager().contents(*path);
  if (!data) return;
  auto records = PropertyListSerialization::propertyList(*data);
  // An unreadable or non-array record is logged and left as it is; the session starts with no
  // restored tasks.
  if (!records || !records->isArray()) {
    NSLog("AVAssetDownloadURLSession: ignoring the unreadable task records of " + configuration_->identifier());
    return;
  }
  auto self = std::static_pointer_cast<AVAssetDownloadURLSession>(shared_from_this());
  std::lock_guard lock(mutex_);
  for (const Value& record : records->asArray()) {
    if (!record.isDictionary()) continue;
    const Dictionary& fields = record.asDictionary();
    const Value* identifier = fields.find(kIdentifierKey);
    auto url = stringField(fields, kURLKey);
    auto location = stringField(fields, kLocationKey);
    auto assetUrl = url ? URL::fromString(*url) : std::nullopt;
    // A record is skipped when it is not a dictionary, its identifier is missing, not an integer
    // or below 1, or its url does not parse.
    if (!identifier || !identifier->isInteger() || identifier->asInteger() < 1 || !assetUrl) continue;
    std::optional<AVAssetDownloadPackage> package;
    // A location is used only when it names one folder right inside the downloads folder;
    // otherwise the task comes back without a package.
    if (location && AVAssetDownloadPackage::isPackagePath(*location)) package = AVAssetDownloadPackage(*location);
    const auto taskIdentifier = static_cast<uint64_t>(identifier->asInteger());
    // Of two records with the same identifier, the first wins.
    if (tasks_.contains(taskIdentifier)) continue;
    // A restored task gets a fresh asset for its URL and no media selections.
    tasks_.emplace(taskIdentifier, std::make_shared<AVAggregateAssetDownloadTask>(
                                       self, taskIdentifier, std::make_shared<AVURLAsset>(*assetUrl),
                                       std::vector<AVMediaSelectionPtr>{}, stringField(fields, kTitleKey).value_or(""),
                                       std::move(package)));
    // Keeps new identifiers above every restored one: restoring 3 and 7 makes the next task 8.
    nextTaskIdentifier_ = std::max(nextTaskIdentifier_, taskIdentifier + 1);
  }
}

void AVAssetDownloadURLSession::saveTasks(Flush flush) {
  auto path = recordPath();
  if (!path) return;
  // saveMutex_ serialises saves, and each takes its snapshot inside the lock, so the last write to
  // land holds the newest list.
  std::lock_guard saving(saveMutex_);
  Array records;
  // The records are made from a copy of the list, so that tasks ending meanwhile do not wait for them.
  for (const auto& task : unfinishedTasks()) {
    Dictionary record{{kIdentifierKey, static_cast<int64_t>(task->taskIdentifier())},
                      {kURLKey, task->URLAsset()->url().absoluteString()},
                      {kTitleKey, task->assetTitle()}};
    if (auto package = task->package()) {
      record.set(kLocationKey, package->relativePath());
      // Any task with a package forces a flushed write, whatever the caller asked for.
      flush = Flush::toDisk;
    }
    records.push_back(Value(std::move(record)));
  }
  auto data = PropertyListSerialization::data(Value(std::move(records)), PropertyListSerialization::Format::xml);
  auto& files = FileManager::defaultManager();
  // A folder that cannot be made shows up as a failed write below.
  files.createDirectory(files.libraryDirectory().path() + "/" + kRecordsFolder, true);
  // A failed serialisation or write is only logged; the tasks stay in memory and the next save
  // writes them again.
  if (!data || (flush == Flush::toDisk ? files.write(*path, *data, true) : files.replaceWithoutFlush(*path, *data))) {
    NSLog("AVAssetDownloadURLSession: could not record the tasks of " + configuration_->identifier());
  }
}

}  // namespace platform
