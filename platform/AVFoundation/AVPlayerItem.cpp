/*
 * Implements a player item's preparation, variant choice, seeking and logs. The first player to
 * attach starts asset loading, then content-key loading, and each step resumes on the main queue
 * through a weak pointer, so results that arrive after the item is gone are dropped. Success
 * publishes the duration, tracks and variant and turns the item ready. Failure records the error
 * and turns it failed. Either outcome tells the attached player and finishes a seek that was
 * waiting for preparation. Throughput notifications and changes to the preferred peak re-run
 * variant choice and stall detection.
 */
#include "platform/AVFoundation/AVPlayerItem.h"

#include <algorithm>
#include <stdexcept>

#include "platform/AVFoundation/AVError.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/ObservedChange.h"
#include "platform/AVFoundation/SimulatedNetwork.h"

namespace platform {
namespace {

// The highest variant whose peak fits limit, else the one with the lowest peak; none without variants.
AVAssetVariantPtr chooseVariant(const std::vector<AVAssetVariantPtr>& variants, double limit) {
  // Example: with peaks of 1M, 3M and 6M and a limit of 4M, best is 3M; with a limit of 0.5M
  // nothing fits, so the 1M variant is returned. Among equal peaks, the first in the list wins.
  AVAssetVariantPtr best;
  AVAssetVariantPtr lowest;
  for (const auto& variant : variants) {
    if (!lowest || variant->peakBitRate() < lowest->peakBitRate()) lowest = variant;
    if (variant->peakBitRate() <= limit && (!best || variant->peakBitRate() > best->peakBitRate())) best = variant;
  }
  return best ? best : lowest;
}

// The limit for variant choice: the preferred peak, when set, and what the network carries.
double bitRateLimit(double preferredPeakBitRate, double throughput) {
  // Example: preferred 2M with throughput 5M gives a limit of 2M; preferred 0 gives 5M. A
  // throughput of 0 gives a limit of 0, so chooseVariant falls back to the lowest peak.
  return preferredPeakBitRate > 0 ? std::min(preferredPeakBitRate, throughput) : throughput;
}

CGSize pictureSize(const AVAssetVariantPtr& variant) {
  // Zero size when there is no variant or the variant has no video attributes.
  if (!variant || !variant->videoAttributes()) return {};
  return variant->videoAttributes()->presentationSize;
}

}  // namespace

AVPlayerItem::AVPlayerItem(AVAssetPtr asset) : asset_(std::move(asset)) {
  if (!asset_) throw std::invalid_argument("a player item needs an asset");
}

AVPlayerItem::~AVPlayerItem() {
  // Only an item that was attached has a throughput observer to remove.
  if (networkObservation_) NotificationCenter::defaultCenter()->removeObserver(networkObservation_);
}

AVPlayerItem::Status AVPlayerItem::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr AVPlayerItem::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

CMTime AVPlayerItem::duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

// Read from the simulated playhead without taking mutex_.
CMTime AVPlayerItem::currentTime() const { return playhead_.position(); }

CGSize AVPlayerItem::presentationSize() const {
  std::lock_guard lock(mutex_);
  return pictureSize(variant_);
}

std::vector<AVPlayerItemTrackPtr> AVPlayerItem::tracks() const {
  std::lock_guard lock(mutex_);
  return tracks_;
}

AVMediaSelectionPtr AVPlayerItem::currentMediaSelection() const {
  // Starts from each group's default, gathered from the asset before the lock is taken. Choices
  // made with selectMediaOption then override it; a choice may be a null option.
  std::vector<AVMediaSelection::Entry> entries;
  for (const auto& characteristic : asset_->availableMediaCharacteristicsWithMediaSelectionOptions()) {
    auto group = asset_->mediaSelectionGroupForMediaCharacteristic(characteristic);
    entries.emplace_back(group, group->defaultOption());
  }
  std::lock_guard lock(mutex_);
  for (auto& entry : entries) {
    auto chosen = std::find_if(chosenOptions_.begin(), chosenOptions_.end(),
                               [&](const AVMediaSelection::Entry& made) { return made.first == entry.first; });
    if (chosen != chosenOptions_.end()) entry.second = chosen->second;
  }
  return std::make_shared<AVMediaSelection>(std::move(entries));
}

void AVPlayerItem::selectMediaOption(const AVMediaSelectionOptionPtr& option, const AVMediaSelectionGroupPtr& group) {
  // A null option is accepted only where the group allows an empty selection.
  if (!group) return;
  if (option ? !group->containsOption(option) : !group->allowsEmptySelection()) return;
  // Skips observer notification when the group already has this option in effect.
  if (currentMediaSelection()->selectedMediaOption(group) == option) return;
  changeObservedValue(*this, "currentMediaSelection", mutex_, [&] {
    // Drops the group's earlier choice so each group keeps at most one entry.
    std::erase_if(chosenOptions_, [&](const AVMediaSelection::Entry& entry) { return entry.first == group; });
    chosenOptions_.emplace_back(group, option);
  });
}

double AVPlayerItem::preferredPeakBitRate() const {
  std::lock_guard lock(mutex_);
  return preferredPeakBitRate_;
}

void AVPlayerItem::setPreferredPeakBitRate(double bitsPerSecond) {
  {
    std::lock_guard lock(mutex_);
    // A negative value is clamped to 0, which means no limit.
    preferredPeakBitRate_ = std::max(bitsPerSecond, 0.0);
  }
  // reviewVariant runs on the main queue and does nothing until the item is ready.
  onMain([](AVPlayerItem& item) { item.reviewVariant(); });
}

bool AVPlayerItem::isPlaybackLikelyToKeepUp() const {
  std::lock_guard lock(mutex_);
  return status_ == Status::readyToPlay && !stalled_;
}

AVPlayerItemAccessLogPtr AVPlayerItem::accessLog() const {
  std::lock_guard lock(mutex_);
  // Returns no log, rather than an empty one, until the first entry exists.
  return accessEvents_.empty() ? nullptr : std::make_shared<AVPlayerItemAccessLog>(accessEvents_);
}

AVPlayerItemErrorLogPtr AVPlayerItem::errorLog() const {
  std::lock_guard lock(mutex_);
  return errorEvents_.empty() ? nullptr : std::make_shared<AVPlayerItemErrorLog>(errorEvents_);
}

void AVPlayerItem::seekToTime(CMTime time, std::function<void(bool)> completion) {
  auto main = DispatchQueue::main();
  // A non-numeric time leaves the playhead where it is and reports false asynchronously.
  if (!time.isNumeric()) {
    if (completion) main->async([completion] { completion(false); });
    return;
  }
  // The playhead moves at once, even before the item is ready.
  playhead_.seek(time);
  std::function<void(bool)> replaced;
  bool finishNow = false;
  {
    std::lock_guard lock(mutex_);
    // Any earlier pending seek is replaced and later finishes with false.
    replaced = std::exchange(pendingSeek_, nullptr);
    // While preparing, completion waits for becomeReady (true) or for fail or detachFromPlayer
    // (false).
    if (status_ == Status::unknown) {
      pendingSeek_ = std::move(completion);
    } else {
      finishNow = true;
    }
  }
  if (replaced) main->async([replaced] { replaced(false); });
  if (finishNow && completion) {
    // A failed item finishes the seek with false.
    bool ready = status() == Status::readyToPlay;
    main->async([completion, ready] { completion(ready); });
  }
}

Value AVPlayerItem::valueForKey(const std::string& key) const {
  // The status is given as its enum position: unknown 0, readyToPlay 1, failed 2.
  if (key == "status") return static_cast<int64_t>(status());
  if (key == "error") return error() ? Value(error()) : Value();
  if (key == "duration") return duration().seconds();
  if (key == "presentationSize") {
    CGSize size = presentationSize();
    return Dictionary{{"width", size.width}, {"height", size.height}};
  }
  return {};
}

void AVPlayerItem::attachToPlayer(PlayerLink link) {
  bool startPreparing = false;
  {
    std::lock_guard lock(mutex_);
    // A second player throws before anything changes.
    if (playerLink_) throw std::invalid_argument("an item cannot be presented by more than one player at a time");
    playerLink_ = std::move(link);
    // Only the first attach starts preparation; an item that is re-attached reuses its existing
    // observers and loading.
    startPreparing = !preparationStarted_;
    preparationStarted_ = true;
  }
  if (!startPreparing) return;
  std::weak_ptr<AVPlayerItem> weakSelf = this->weakSelf();
  playhead_.setOnEnd([weakSelf] { asyncOnMainIfAlive(weakSelf, [](AVPlayerItem& item) { item.reachEnd(); }); });
  // The observer is registered outside the lock and stored under it; the destructor removes it.
  auto networkObservation = NotificationCenter::defaultCenter()->addObserver(
      SimulatedNetwork::kThroughputDidChangeNotification, nullptr, DispatchQueue::main(), [weakSelf](const Notification&) {
        if (auto item = weakSelf.lock()) item->reviewVariant();
      });
  {
    std::lock_guard lock(mutex_);
    networkObservation_ = std::move(networkObservation);
  }
  asset_->loadValuesAsynchronously({"playable", "duration", "tracks"}, [weakSelf] {
    asyncOnMainIfAlive(weakSelf, [](AVPlayerItem& item) { item.finishLoadingAsset(); });
  });
}

void AVPlayerItem::detachFromPlayer() {
  {
    std::lock_guard lock(mutex_);
    // The link is cleared first, so later readiness, stall or end changes reach no player.
    playerLink_ = nullptr;
  }
  setPlaybackRate(0);
  finishPendingSeek(false);
}

void AVPlayerItem::setPlaybackRate(double rate) {
  bool starts = false;
  {
    std::lock_guard lock(mutex_);
    playbackRate_ = rate;
    // Only the first positive rate adds an access-log entry; later pauses and resumes do not.
    starts = rate > 0 && !playbackStarted_;
    if (starts) playbackStarted_ = true;
  }
  playhead_.setRate(rate);
  if (starts) onMain([](AVPlayerItem& item) { item.addAccessLogEntry(); });
}

void AVPlayerItem::finishLoadingAsset() {
  ErrorPtr error;
  if (asset_->statusOfValue("playable", &error) == AVKeyValueStatus::failed) {
    // Uses the asset's error when it gives one, else fileFormatNotRecognized.
    fail(error ? error : AVError::make(AVError::Code::fileFormatNotRecognized));
  } else if (!asset_->isPlayable()) {
    fail(AVError::make(AVError::Code::fileFormatNotRecognized));
  } else {
    std::weak_ptr<AVPlayerItem> weakSelf = this->weakSelf();
    asset_->loadContentKeys([weakSelf](ErrorPtr keyError) {
      asyncOnMainIfAlive(weakSelf, [keyError](AVPlayerItem& item) { item.finishLoadingContentKeys(keyError); });
    });
  }
}

void AVPlayerItem::finishLoadingContentKeys(const ErrorPtr& error) {
  if (error) {
    fail(error);
  } else {
    becomeReady();
  }
}

void AVPlayerItem::becomeReady() {
  // Duration and tracks are published before the status, so status observers already see them. At
  // a throughput of 0 the lowest variant is chosen and the item starts stalled.
  CMTime duration = asset_->duration();
  std::vector<AVPlayerItemTrackPtr> tracks;
  for (const auto& track : asset_->tracks()) tracks.push_back(std::make_shared<AVPlayerItemTrack>(track));
  double throughput = SimulatedNetwork::throughput();
  AVAssetVariantPtr variant = chooseVariant(asset_->variants(), bitRateLimit(preferredPeakBitRate(), throughput));
  playhead_.setEnd(duration);
  changeObservedValue(*this, "duration", mutex_, [&] { duration_ = duration; });
  changeObservedValue(*this, "tracks", mutex_, [&] { tracks_ = std::move(tracks); });
  {
    std::lock_guard lock(mutex_);
    stalled_ = throughput <= 0;
  }
  useVariant(variant);
  changeObservedValue(*this, "status", mutex_, [&] { status_ = Status::readyToPlay; });
  tellPlayer(PlaybackChange::readiness);
  // The player hears of readiness before the waiting seek completes with true.
  finishPendingSeek(true);
}

void AVPlayerItem::fail(const ErrorPtr& error) {
  {
    std::lock_guard lock(mutex_);
    // A second failure changes neither the error, the status nor the error log.
    if (status_ == Status::failed) return;
    errorEvents_.push_back(std::make_shared<AVPlayerItemErrorLogEvent>(Date::now(), error->domain(), error->code(),
                                                                       error->localizedDescription()));
  }
  changeObservedValue(*this, "error", mutex_, [&] { error_ = error; });
  changeObservedValue(*this, "status", mutex_, [&] { status_ = Status::failed; });
  tellPlayer(PlaybackChange::readiness);
  finishPendingSeek(false);
}

void AVPlayerItem::reviewVariant() {
  double throughput = SimulatedNetwork::throughput();
  bool stallChanged = false;
  AVAssetVariantPtr chosen;
  bool switched = false;
  bool logSwitch = false;
  {
    std::lock_guard lock(mutex_);
    // Nothing changes before the item is ready or after it fails.
    if (status_ != Status::readyToPlay) return;
    bool stalled = throughput <= 0;
    stallChanged = stalled != stalled_;
    stalled_ = stalled;
    // While stalled, the variant in use stays as it was. Example: throughput going from 5M to 0
    // stalls without a switch and tells the player; going back to 5M unstalls, may switch, and
    // tells the player again.
    if (!stalled) {
      chosen = chooseVariant(asset_->variants(), bitRateLimit(preferredPeakBitRate_, throughput));
      switched = chosen != variant_;
      // A switch adds an access-log entry only once playback has started.
      logSwitch = switched && playbackStarted_;
    }
  }
  if (switched) useVariant(chosen);
  if (logSwitch) addAccessLogEntry();
  if (stallChanged) tellPlayer(PlaybackChange::stalling);
}

void AVPlayerItem::useVariant(const AVAssetVariantPtr& variant) {
  // Observers hear of presentationSize only when the width or height actually changes; a same-size
  // switch is applied quietly.
  if (pictureSize(variant) == presentationSize()) {
    std::lock_guard lock(mutex_);
    variant_ = variant;
  } else {
    changeObservedValue(*this, "presentationSize", mutex_, [&] { variant_ = variant; });
  }
}

void AVPlayerItem::addAccessLogEntry() {
  {
    std::lock_guard lock(mutex_);
    // -1 stands for no variant, and for a variant that gives no average rate.
    double indicated = variant_ ? variant_->peakBitRate() : -1;
    double average = variant_ && variant_->averageBitRate() ? *variant_->averageBitRate() : -1;
    accessEvents_.push_back(std::make_shared<AVPlayerItemAccessLogEvent>(
        Date::now(), duration_.isIndefinite() ? "LIVE" : "VOD", indicated, average, SimulatedNetwork::throughput()));
  }
  // Posted after the lock is released.
  NotificationCenter::defaultCenter()->post(AVPlayerItemNewAccessLogEntryNotification, shared_from_this());
}

void AVPlayerItem::reachEnd() {
  {
    std::lock_guard lock(mutex_);
    // An end signal that arrives after the player stopped the item is ignored.
    if (playbackRate_ <= 0) return;
  }
  if (!playhead_.isAtEnd()) return;  // a seek moved away since the end was reached
  NotificationCenter::defaultCenter()->post(AVPlayerItemDidPlayToEndTimeNotification, shared_from_this());
  // Observers get the notification first, then the player, which pauses.
  tellPlayer(PlaybackChange::reachedEnd);
}

void AVPlayerItem::tellPlayer(PlaybackChange change) {
  PlayerLink link;
  {
    std::lock_guard lock(mutex_);
    // The link is copied under the lock and called outside it, so the player can call back into
    // the item without blocking on mutex_.
    link = playerLink_;
  }
  if (link) link(change);
}

void AVPlayerItem::finishPendingSeek(bool finished) {
  std::function<void(bool)> completion;
  {
    std::lock_guard lock(mutex_);
    // Taking the completion out of the field makes each completion run at most once.
    completion = std::exchange(pendingSeek_, nullptr);
  }
  if (completion) DispatchQueue::main()->async([completion, finished] { completion(finished); });
}

void AVPlayerItem::onMain(std::function<void(AVPlayerItem&)> work) { asyncOnMainIfAlive(weakSelf(), std::move(work)); }

// Relies on shared_from_this, so the item must be owned by a shared_ptr and this cannot run in the
// constructor.
std::weak_ptr<AVPlayerItem> AVPlayerItem::weakSelf() { return std::static_pointer_cast<AVPlayerItem>(shared_from_this()); }

}  // namespace platform
