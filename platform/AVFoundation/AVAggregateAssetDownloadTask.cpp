#include "platform/AVFoundation/AVAggregateAssetDownloadTask.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/AVFoundation/HlsTitleReader.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"

namespace platform {

namespace {

constexpr CMTimeScale kProgressTimescale = 1000;
// Progress reports over a title at most (about), so that a title of many small files does not hand
// the delegate a report per file; a title of fewer files than twice this gets one per file.
constexpr size_t kProgressReportsPerTitle = 200;
constexpr int kHTTPPartialContent = 206;

bool sameKind(const AVMediaSelectionOption& option, const HlsRendition& rendition) {
  switch (rendition.type) {
    case HlsMediaType::kAudio:
      return option.mediaType() == AVMediaTypeAudio;
    case HlsMediaType::kSubtitles:
      return option.mediaType() == AVMediaTypeSubtitle;
    default:
      return false;
  }
}

// The bytes of range within the file at path; none when the file is shorter.
std::optional<Data> rangeOfFile(const std::string& path, const HlsByteRange& range) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(range.length);
  if (!file.seekg(static_cast<std::streamoff>(range.offset)) ||
      !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return Data(std::move(bytes));
}

// Adds the span of duration from start to spans (start to end, apart from each other), merged with
// the spans it touches.
void addSpan(std::map<double, double>& spans, double start, double duration) {
  constexpr double kTouching = 1e-6;
  double end = start + duration;
  auto next = spans.upper_bound(start);
  if (next != spans.begin()) {
    auto previous = std::prev(next);
    if (start <= previous->second + kTouching) {
      start = previous->first;
      end = std::max(end, previous->second);
      spans.erase(previous);
    }
  }
  while (next != spans.end() && next->first <= end + kTouching) {
    end = std::max(end, next->second);
    next = spans.erase(next);
  }
  spans.emplace(start, end);
}

std::vector<CMTimeRange> timeRanges(const std::map<double, double>& spans) {
  std::vector<CMTimeRange> ranges;
  for (const auto& [start, end] : spans) {
    ranges.push_back(CMTimeRangeMake(CMTime::makeWithSeconds(start, kProgressTimescale),
                                     CMTime::makeWithSeconds(end - start, kProgressTimescale)));
  }
  return ranges;
}

}  // namespace

AVAggregateAssetDownloadTask::AVAggregateAssetDownloadTask(std::weak_ptr<AVAssetDownloadURLSession> session,
                                                           uint64_t taskIdentifier, AVURLAssetPtr asset,
                                                           std::vector<AVMediaSelectionPtr> mediaSelections,
                                                           std::string assetTitle,
                                                           std::optional<AVAssetDownloadPackage> package)
    : session_(std::move(session)),
      taskIdentifier_(taskIdentifier),
      asset_(std::move(asset)),
      mediaSelections_(std::move(mediaSelections)),
      assetTitle_(std::move(assetTitle)),
      cameWithPackage_(package.has_value()),
      package_(std::move(package)) {}

std::shared_ptr<AVAggregateAssetDownloadTask> AVAggregateAssetDownloadTask::self() {
  return std::static_pointer_cast<AVAggregateAssetDownloadTask>(shared_from_this());
}

AVAggregateAssetDownloadTask::State AVAggregateAssetDownloadTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

int64_t AVAggregateAssetDownloadTask::countOfBytesReceived() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(bytesReceived_);
}

int64_t AVAggregateAssetDownloadTask::countOfBytesExpectedToReceive() const {
  std::lock_guard lock(mutex_);
  if (!plan_) return 0;
  // The files in flight count as missing too, so the two counts meet only when the last file is in.
  uint64_t expected = bytesReceived_;
  size_t wholeFilesLeft = 0;
  auto countMissing = [&](size_t index) {
    const auto& range = plan_->resources[index].byteRange;
    if (range) {
      expected += std::max<uint64_t>(range->length, 1);
    } else {
      ++wholeFilesLeft;
    }
  };
  for (const auto& [index, fetch] : inFlight_) countMissing(index);
  for (size_t index = nextResource_; index < plan_->resources.size(); ++index) countMissing(index);
  // A whole file weighs the mean of the whole files in so far, else of every file in, and a byte at least.
  const size_t filesIn = nextResource_ - inFlight_.size();
  const uint64_t meanFile = wholeFiles_ > 0 ? wholeFileBytes_ / wholeFiles_ : bytesReceived_ / std::max<size_t>(filesIn, 1);
  expected += wholeFilesLeft * std::max<uint64_t>(meanFile, 1);
  return static_cast<int64_t>(expected);
}

ErrorPtr AVAggregateAssetDownloadTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<AVAssetDownloadPackage> AVAggregateAssetDownloadTask::package() const {
  std::lock_guard lock(mutex_);
  return package_;
}

void AVAggregateAssetDownloadTask::resume() {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended || finished_) return;
    state_ = State::running;
    first = !started_;
    started_ = true;
  }
  if (first) {
    DispatchQueue::global(QoSClass::utility)->async([task = self()] { task->start(); });
  } else {
    fetchMore();
  }
}

void AVAggregateAssetDownloadTask::suspend() {
  std::lock_guard lock(mutex_);
  if (state_ == State::running && !finished_) state_ = State::suspended;
}

void AVAggregateAssetDownloadTask::cancel() {
  std::vector<URLSessionDownloadTaskPtr> fetches;
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::canceling || finished_) return;
    state_ = State::canceling;
    for (const auto& [index, fetch] : inFlight_) fetches.push_back(fetch);
    // A task still reading its playlists ends when the read returns.
    idle = inFlight_.empty() && (!started_ || plan_);
  }
  for (const auto& fetch : fetches) fetch->cancel();
  if (idle) finish(makeURLError(kNSURLErrorCancelled, asset_->url()));
}

bool AVAggregateAssetDownloadTask::wants(const HlsRendition& rendition) const {
  for (const auto& selection : mediaSelections_) {
    for (const auto& [group, option] : selection->entries()) {
      if (option && sameKind(*option, rendition) && option->displayName() == rendition.name &&
          option->extendedLanguageTag() == rendition.language) {
        return true;
      }
    }
  }
  return false;
}

void AVAggregateAssetDownloadTask::start() {
  auto session = session_.lock();
  if (!session) return;
  std::optional<AVAssetDownloadPackage> package = this->package();
  if (!package) {
    // The task's before its folder exists, so that a sweep for unrecorded packages spares it.
    package = AVAssetDownloadPackage::named(assetTitle_);
    {
      std::lock_guard lock(mutex_);
      package_ = package;
    }
    if (ErrorPtr error = package->create(asset_->url())) return finish(error);
  }
  session->taskChanged();
  session->deliver([task = self(), location = package->url()](AVAssetDownloadDelegate& delegate, const auto& owner) {
    delegate.willDownloadToURL(owner, task, location);
  });

  // The keys stay with the content key session the asset is a recipient of, as it asks for them.
  if (asset_->contentKeySession()) asset_->loadContentKeys(nullptr);
  auto title = readTitle();
  if (!title) return finish(title.error());
  HlsDownloadPlan plan =
      HlsDownloadPlan::make(**title, [this](const HlsRendition& rendition) { return wants(rendition); });
  for (const auto& playlist : plan.playlists) {
    if (ErrorPtr error = package->writeFile(playlist.localPath, Data::fromString(playlist.text),
                                            AVAssetDownloadURLSession::settings().storageQuotaBytes)) {
      return finish(error);
    }
  }
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
    cancelled = state_ == State::canceling;
  }
  if (cancelled) return finish(makeURLError(kNSURLErrorCancelled, asset_->url()));
  fetchMore();
}

Result<std::shared_ptr<const HlsTitle>> AVAggregateAssetDownloadTask::readTitle() const {
  // The media selections were chosen from what the asset loaded: the same playlists, not fetched again.
  // A file URL may name a package folder, which the asset reads through its main playlist.
  if (!asset_->url().isFileURL()) {
    if (auto loaded = asset_->loadedTitle()) return loaded;
  }
  auto title = HlsTitleReader::read(asset_->url());
  RETURN_IF_FAILED(title);
  return std::make_shared<const HlsTitle>(std::move(title).value());
}

void AVAggregateAssetDownloadTask::fetchMore() {
  auto session = session_.lock();
  if (!session) return;
  std::vector<std::pair<size_t, HlsDownloadPlan::Resource>> toFetch;
  bool done = false;
  bool progressed = false;
  {
    std::lock_guard lock(mutex_);
    // After a failure nothing more starts, and the last fetch to land ends the task with that failure.
    if (!plan_ || !package_ || state_ != State::running || failure_) return;
    const size_t limit = std::max<size_t>(1, AVAssetDownloadURLSession::settings().maxConcurrentFetches);
    // inFlight_ already holds the fetches picked here, so it alone counts against the limit.
    while (inFlight_.size() < limit && nextResource_ < plan_->resources.size()) {
      const size_t index = nextResource_++;
      const auto& resource = plan_->resources[index];
      uint64_t size = 0;
      // Files an earlier run completed stay; only the missing ones are fetched. A package of this
      // task's own holds only files before nextResource_.
      if (cameWithPackage_ && package_->hasFile(resource.localPath, &size)) {
        bytesReceived_ += size;
        if (resource.durationSeconds > 0) addSpan(loadedSpans_, resource.startSeconds, resource.durationSeconds);
        progressed = true;
        continue;
      }
      toFetch.emplace_back(index, resource);
      inFlight_[index] = nullptr;
    }
    done = inFlight_.empty() && nextResource_ == plan_->resources.size();
  }
  if (progressed) reportProgress();
  if (done) return finish(nullptr);
  for (auto& [index, resource] : toFetch) {
    URLRequest request(resource.url);
    if (resource.byteRange) request.setValue(resource.byteRange->httpRangeHeader(), "Range");
    auto fetch = session->fetchSession()->downloadTaskWithRequest(
        std::move(request), [task = self(), index = index](std::optional<URL> location, URLResponsePtr response,
                                                           ErrorPtr error) {
          task->fetched(index, location, response, std::move(error));
        });
    bool cancelled = false;
    {
      std::lock_guard lock(mutex_);
      inFlight_[index] = fetch;
      cancelled = state_ == State::canceling || failure_;
    }
    if (cancelled) {
      fetch->cancel();
    } else {
      fetch->resume();
    }
  }
}

ErrorPtr AVAggregateAssetDownloadTask::store(size_t index, const std::optional<URL>& location,
                                             const URLResponsePtr& response, ErrorPtr error, uint64_t& size) {
  if (error) return error;
  auto [resource, package] = [&] {
    std::lock_guard lock(mutex_);
    return std::make_pair(plan_->resources[index], *package_);
  }();
  bool partial = false;
  if (auto http = std::dynamic_pointer_cast<HTTPURLResponse>(response)) {
    if (http->statusCode() < 200 || http->statusCode() >= 300) return makeURLError(kNSURLErrorBadServerResponse, resource.url);
    // Some servers answer a range with 200 and the range's Content-Range.
    partial = http->statusCode() == kHTTPPartialContent || http->valueForHTTPHeaderField("Content-Range");
  }
  const std::string received = location->path();
  std::error_code sizeError;
  size = std::filesystem::file_size(received, sizeError);
  if (sizeError) return makePOSIXError(sizeError.value());
  const auto quota = AVAssetDownloadURLSession::settings().storageQuotaBytes;
  if (resource.byteRange && !partial) {
    // The whole resource came back: the range is cut out of it.
    auto part = rangeOfFile(received, *resource.byteRange);
    if (!part) return makeURLError(kNSURLErrorBadServerResponse, resource.url);
    size = part->size();
    return package.writeFile(resource.localPath, *part, quota);
  }
  if (resource.byteRange && size != resource.byteRange->length) {
    // The transfer itself was whole (a cut-off one fails before this), so the server sent the wrong part.
    return makeURLError(kNSURLErrorBadServerResponse, resource.url);
  }
  return package.moveFile(received, resource.localPath, quota);
}

void AVAggregateAssetDownloadTask::fetched(size_t index, const std::optional<URL>& location,
                                           const URLResponsePtr& response, ErrorPtr error) {
  uint64_t size = 0;
  bool abandoned = false;
  {
    std::lock_guard lock(mutex_);
    abandoned = state_ == State::canceling || failure_;
  }
  if (!abandoned) error = store(index, location, response, std::move(error), size);

  std::vector<URLSessionDownloadTaskPtr> others;
  bool ended = false;
  bool reportDue = false;
  ErrorPtr ending;
  {
    std::lock_guard lock(mutex_);
    inFlight_.erase(index);
    if (abandoned) {
      // Nothing of a cancelled or failed task lands any more.
    } else if (error) {
      failure_ = error;
      for (const auto& [other, fetch] : inFlight_) others.push_back(fetch);
    } else {
      bytesReceived_ += size;
      const auto& resource = plan_->resources[index];
      if (!resource.byteRange) {
        wholeFileBytes_ += size;
        ++wholeFiles_;
      }
      if (resource.durationSeconds > 0) addSpan(loadedSpans_, resource.startSeconds, resource.durationSeconds);
      // A report for every so many files, and one whenever nothing else is in flight (a pause, the end).
      const size_t filesPerReport = std::max<size_t>(1, plan_->resources.size() / kProgressReportsPerTitle);
      reportDue = ++filesSinceReport_ >= filesPerReport || inFlight_.empty();
      if (reportDue) filesSinceReport_ = 0;
    }
    if (inFlight_.empty() && (failure_ || state_ == State::canceling)) {
      ended = true;
      ending = failure_ ? failure_ : makeURLError(kNSURLErrorCancelled, asset_->url());
    }
  }
  for (const auto& fetch : others) {
    if (fetch) fetch->cancel();
  }
  if (ended) return finish(ending);
  if (reportDue) reportProgress();
  fetchMore();
}

void AVAggregateAssetDownloadTask::reportProgress() {
  auto session = session_.lock();
  if (!session) return;
  {
    std::lock_guard lock(mutex_);
    // One report waits for the delegate at a time and tells what has landed when it runs, so a
    // busy delegate queue gets fewer reports, never stale ones.
    if (progressReportQueued_) return;
    progressReportQueued_ = true;
  }
  AVMediaSelectionPtr selection = mediaSelections_.empty() ? nullptr : mediaSelections_.front();
  auto send = [session, task = self(), selection] {
    session->deliver([task, selection](AVAssetDownloadDelegate& delegate, const auto& owner) {
      task->deliverProgress(delegate, owner, selection);
    });
  };
  if (auto sender = AVAssetDownloadURLSession::progressReportSender()) {
    sender(std::move(send));
  } else {
    send();
  }
}

void AVAggregateAssetDownloadTask::deliverProgress(AVAssetDownloadDelegate& delegate,
                                                   const std::shared_ptr<AVAssetDownloadURLSession>& session,
                                                   const AVMediaSelectionPtr& selection) {
  std::vector<CMTimeRange> loaded;
  double duration = 0;
  {
    std::lock_guard lock(mutex_);
    progressReportQueued_ = false;
    // A report sent after the delegate heard of the end would tell of a task that no longer runs.
    if (state_ == State::completed) return;
    loaded = timeRanges(loadedSpans_);
    duration = plan_ ? plan_->durationSeconds : 0;
  }
  const CMTimeRange expected = CMTimeRangeMake(CMTime::zero(), CMTime::makeWithSeconds(duration, kProgressTimescale));
  delegate.didLoadTimeRange(session, self(), loaded, expected, selection);
}

void AVAggregateAssetDownloadTask::finish(ErrorPtr error) {
  std::optional<AVAssetDownloadPackage> package;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    package = package_;
  }
  if (package && !error) error = package->markComplete();
  {
    std::lock_guard lock(mutex_);
    error_ = error;
  }
  const bool cancelled = error && error->domain() == kNSURLErrorDomain && error->code() == kNSURLErrorCancelled;
  // Nobody of this run may know where a task of an earlier run put its files.
  if (package && cancelled && cameWithPackage_) package->remove();
  auto session = session_.lock();
  if (!session) return markCompleted();
  // The task completes on the delegate queue as the delegate hears of it, so that the reports
  // queued before still find it running and none queued after gets through.
  session->taskEnded(
      taskIdentifier_, [task = self()] { task->markCompleted(); },
      [task = self(), error](AVAssetDownloadDelegate& delegate, const auto& owner) {
        delegate.didCompleteWithError(owner, task, error);
      });
}

void AVAggregateAssetDownloadTask::markCompleted() {
  std::lock_guard lock(mutex_);
  state_ = State::completed;
}

}  // namespace platform
