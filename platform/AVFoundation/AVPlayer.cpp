/*
 * Holds the current item, rate, volume, mute and external playback settings under mutex_, and
 * makes every observable change through changeObservedValue so observers are notified around it.
 * timeControlStatus is not set directly: it is derived from the rate and the current item's state
 * each time one of them changes. Item playback changes and audio route changes come in through
 * callbacks that hold the player weakly. Each item's playback rate is set from the derived status,
 * so the item plays only while the status is playing.
 */
#include "platform/AVFoundation/AVPlayer.h"

#include <algorithm>

#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/ObservedChange.h"

namespace platform {
namespace {

// True when the shared audio session's current route has an AirPlay output.
bool airPlayRouteActive() {
  return AVAudioSession::sharedInstance()->currentRoute().hasOutput(AVAudioSessionPortAirPlay);
}

}  // namespace

std::shared_ptr<AVPlayer> AVPlayer::make(AVPlayerItemPtr item) {
  auto player = std::make_shared<AVPlayer>(Token{});
  std::weak_ptr<AVPlayer> weakPlayer = player;
  // The observer holds the player weakly, so the registration does not keep it alive; the
  // destructor removes it.
  player->routeObservation_ = NotificationCenter::defaultCenter()->addObserver(
      AVAudioSessionRouteChangeNotification, nullptr, nullptr, [weakPlayer](const Notification&) {
        if (auto strong = weakPlayer.lock()) strong->refreshExternalPlayback();
      });
  // Set directly, without a change notification, because nothing can observe the player yet.
  player->externalPlaybackActive_ = airPlayRouteActive();
  if (item) player->replaceCurrentItemWithPlayerItem(std::move(item));
  return player;
}

AVPlayer::AVPlayer(Token) {}

AVPlayer::~AVPlayer() {
  if (routeObservation_) NotificationCenter::defaultCenter()->removeObserver(routeObservation_);
  // Detaching stops the item's callback into this player.
  if (currentItem_) currentItem_->detachFromPlayer();
}

AVPlayerItemPtr AVPlayer::currentItem() const {
  std::lock_guard lock(mutex_);
  return currentItem_;
}

void AVPlayer::replaceCurrentItemWithPlayerItem(AVPlayerItemPtr item) {
  // Passing the current item again, or null when there is none, does nothing at all.
  if (item == currentItem()) return;
  if (item) {
    std::weak_ptr<AVPlayer> weakPlayer = std::static_pointer_cast<AVPlayer>(shared_from_this());
    std::weak_ptr<AVPlayerItem> weakItem = item;
    // The callback is installed before the item becomes current and does nothing once the player
    // or the item is gone.
    item->attachToPlayer([weakPlayer, weakItem](AVPlayerItem::PlaybackChange change) {
      auto player = weakPlayer.lock();
      auto changed = weakItem.lock();
      if (player && changed) player->handleItemChange(changed, change);
    });
  }
  AVPlayerItemPtr previous;
  changeObservedValue(*this, "currentItem", mutex_, [&] { previous = std::exchange(currentItem_, item); });
  // The previous item is detached only after the swap and outside the lock.
  if (previous) previous->detachFromPlayer();
  refreshTimeControlStatus();
}

void AVPlayer::play() { setRate(1); }

void AVPlayer::pause() { setRate(0); }

float AVPlayer::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void AVPlayer::setRate(float rate) {
  // Negative rates become 0, so setRate(-2) pauses; the status is refreshed even when the rate is
  // unchanged, which picks up item changes.
  rate = std::max(rate, 0.0f);
  if (rate != this->rate()) changeObservedValue(*this, "rate", mutex_, [&] { rate_ = rate; });
  refreshTimeControlStatus();
}

AVPlayer::TimeControlStatus AVPlayer::timeControlStatus() const {
  std::lock_guard lock(mutex_);
  return timeControlStatus_;
}

CMTime AVPlayer::currentTime() const {
  auto item = currentItem();
  return item ? item->currentTime() : CMTime::zero();
}

void AVPlayer::seekToTime(CMTime time, std::function<void(bool)> completion) {
  if (auto item = currentItem()) {
    item->seekToTime(time, std::move(completion));
  } else if (completion) {
    // With no item, the completion gets false later on the main queue, never inside seekToTime
    // itself.
    DispatchQueue::main()->async([completion] { completion(false); });
  }
}

float AVPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void AVPlayer::setVolume(float volume) {
  // Clamped to 0 to 1, so 1.5 is stored as 1.0.
  changeObservedValue(*this, "volume", mutex_, [&] { volume_ = std::clamp(volume, 0.0f, 1.0f); });
}

bool AVPlayer::isMuted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

void AVPlayer::setMuted(bool muted) {
  changeObservedValue(*this, "muted", mutex_, [&] { muted_ = muted; });
}

bool AVPlayer::allowsExternalPlayback() const {
  std::lock_guard lock(mutex_);
  return allowsExternalPlayback_;
}

void AVPlayer::setAllowsExternalPlayback(bool allows) {
  changeObservedValue(*this, "allowsExternalPlayback", mutex_, [&] { allowsExternalPlayback_ = allows; });
  // Recomputed at once, so turning the setting off ends active external playback.
  refreshExternalPlayback();
}

bool AVPlayer::usesExternalPlaybackWhileExternalScreenIsActive() const {
  std::lock_guard lock(mutex_);
  return usesExternalPlaybackWhileExternalScreenIsActive_;
}

void AVPlayer::setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) {
  changeObservedValue(*this, "usesExternalPlaybackWhileExternalScreenIsActive", mutex_,
                      [&] { usesExternalPlaybackWhileExternalScreenIsActive_ = uses; });
}

bool AVPlayer::isExternalPlaybackActive() const {
  std::lock_guard lock(mutex_);
  return externalPlaybackActive_;
}

// timeControlStatus is given as the enum's integer value; any key not listed here gives an empty
// Value.
Value AVPlayer::valueForKey(const std::string& key) const {
  if (key == "rate") return static_cast<double>(rate());
  if (key == "timeControlStatus") return static_cast<int64_t>(timeControlStatus());
  if (key == "volume") return static_cast<double>(volume());
  if (key == "muted") return isMuted();
  if (key == "allowsExternalPlayback") return allowsExternalPlayback();
  if (key == "usesExternalPlaybackWhileExternalScreenIsActive") return usesExternalPlaybackWhileExternalScreenIsActive();
  if (key == "externalPlaybackActive") return isExternalPlaybackActive();
  return {};
}

void AVPlayer::handleItemChange(const AVPlayerItemPtr& item, AVPlayerItem::PlaybackChange change) {
  // Changes reported by an item that is no longer current are ignored.
  if (item != currentItem()) return;
  if (change == AVPlayerItem::PlaybackChange::reachedEnd) {
    // Reaching the end sets the rate to 0, which makes the status paused.
    pause();
  } else {
    refreshTimeControlStatus();
  }
}

// The caller holds mutex_. A zero rate is paused whatever the item does; otherwise an item that is
// ready to play but not likely to keep up, at rate 1, gives waitingToPlayAtSpecifiedRate.
AVPlayer::TimeControlStatus AVPlayer::desiredTimeControlStatusLocked() const {
  if (rate_ == 0) return TimeControlStatus::paused;
  if (!currentItem_) return TimeControlStatus::waitingToPlayAtSpecifiedRate;
  switch (currentItem_->status()) {
    case AVPlayerItem::Status::failed: return TimeControlStatus::paused;
    case AVPlayerItem::Status::unknown: return TimeControlStatus::waitingToPlayAtSpecifiedRate;
    case AVPlayerItem::Status::readyToPlay: break;
  }
  return currentItem_->isPlaybackLikelyToKeepUp() ? TimeControlStatus::playing
                                                  : TimeControlStatus::waitingToPlayAtSpecifiedRate;
}

void AVPlayer::refreshTimeControlStatus() {
  bool changes;
  {
    std::lock_guard lock(mutex_);
    // Compared first, so will and did change notifications are sent, outside the lock, only when
    // the status will differ.
    changes = desiredTimeControlStatusLocked() != timeControlStatus_;
  }
  if (changes) willChangeValue("timeControlStatus");
  {
    std::lock_guard lock(mutex_);
    // Read again: the rate or the item may have moved meanwhile on another thread.
    timeControlStatus_ = desiredTimeControlStatusLocked();
    // At rate 2 while waiting, the item gets 0; it gets 2 only once the status is playing.
    if (currentItem_) currentItem_->setPlaybackRate(timeControlStatus_ == TimeControlStatus::playing ? rate_ : 0);
  }
  if (changes) didChangeValue("timeControlStatus");
}

void AVPlayer::refreshExternalPlayback() {
  // Active needs both the allowance and an AirPlay route; when that matches the stored value, no
  // notification is sent.
  bool active = allowsExternalPlayback() && airPlayRouteActive();
  if (active == isExternalPlaybackActive()) return;
  changeObservedValue(*this, "externalPlaybackActive", mutex_, [&] { externalPlaybackActive_ = active; });
}

}  // namespace platform
