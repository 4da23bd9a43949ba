/*
 * Carries out the video's script calls on whatever thread makes them, reading the player, item and
 * layer through their locked getters. Without a player, play, pause and seekTo log and drop the
 * call; setVolume and setAirPlayEnabled store the value through playerOrKeep, and track requests
 * wait through itemForTrackRequest, both for the next player set-up. A seek is coordinated with
 * the playback state machine: seekTo saves in _prevPlayerEvent the input that leads back to the
 * current state and feeds seek, and onSeekCompleted takes that input back out. Zoom changes go to
 * the main queue, and a pip request waits in the pending view work until a layer exists.
 */
#include "TarselAVFoundation/Video.h"

#include "TarselAVFoundation/CodecText.h"
#include "TarselAVFoundation/SeekRule.h"
#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/AVFoundation/AVMediaType.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"

// The video's controls, queries and picture in picture, as the script calls them.
namespace tarsel {

using platform::AVPlayerItem;
using platform::QoSClass;

namespace {

// Seek targets are expressed in 1/600 second units, e.g. 12.3 s becomes a time of value 7380 at
// scale 600.
constexpr platform::CMTimeScale kSeekTimescale = 600;

}  // namespace

// MARK: controls

void Video::play() {
  if (auto current = player()) {
    current->play();
  } else {
    platform::NSLog("Player not yet loaded when calling play");
  }
}

void Video::pause() {
  if (auto current = player()) {
    current->pause();
  } else {
    platform::NSLog("Player not yet loaded when calling pause");
  }
}

void Video::seekTo(double seconds) {
  auto current = player();
  if (!current) {
    platform::NSLog("Player not yet loaded when calling seekTo");
    return;
  }
  auto item = current->currentItem();
  // Without a current item nothing happens, and no seekCompletedEvent follows.
  if (!item) return;
  // The target comes from seekTargetSeconds, given the item's duration and the requested seconds.
  const double target = seekTargetSeconds(item->duration().seconds(), seconds);
  // The machine is told before the seek starts: its completion, on the main queue, must find it seeking.
  if (const PlaybackState state = _playbackStateMachine->state(); state != PlaybackState::seeking) {
    {
      std::lock_guard lock(_mutex);
      // Only written when not already seeking, so a second seek during a first keeps the input
      // saved by the first and later returns to the state before both.
      _prevPlayerEvent = inputLeadingBackTo(state);
    }
    // Called after the lock is released, since the machine calls back into this object.
    _playbackStateMachine->update(PlayerEvent::seek);
  }
  // The completion holds the video through self(), keeping it alive until the seek ends; the
  // finished flag is ignored, so an interrupted seek also runs onSeekCompleted.
  current->seekToTime(platform::CMTimeMakeWithSeconds(target, kSeekTimescale),
                      [video = self()](bool) { video->onSeekCompleted(); });
}

void Video::onSeekCompleted() {
  // When the machine has already left seeking, nothing is restored, yet seekCompletedEvent is
  // still emitted below.
  if (_playbackStateMachine->state() == PlaybackState::seeking) {
    std::optional<PlayerEvent> saved;
    {
      std::lock_guard lock(_mutex);
      // Taken and cleared together, so of two overlapping seeks only the first completion finds a
      // saved input.
      saved = std::exchange(_prevPlayerEvent, std::nullopt);
    }
    // The saved input is ignored in seeking (prepared) or stale once the position moved (ended):
    // the state then follows what the player does now.
    if (saved) {
      if (auto input = inputAfterSeek(*saved, timeControlInput())) _playbackStateMachine->update(*input);
    }
  }
  seekCompletedEvent.emit(QoSClass::userInteractive);
}

platform::AVPlayerPtr Video::playerOrKeep(const std::function<void(PendingPlayerSettings&)>& keep,
                                          const char* note) {
  platform::AVPlayerPtr current;
  {
    std::lock_guard lock(_mutex);
    current = _player;
    // keep runs under the lock, so it must only store; a set-up publishing _player under the same
    // lock either finds the stored value or is already found here.
    if (!current) keep(_pendingPlayerSettings);
  }
  // Logged after the lock is released.
  if (!current) platform::NSLog(note);
  return current;
}

void Video::setVolume(double volume) {
  // Each call overwrites initialVolume, so only the latest volume waits.
  auto current = playerOrKeep([volume](PendingPlayerSettings& pending) { pending.initialVolume = volume; },
                              "Player not yet loaded when calling setVolume, storing for later.");
  if (!current) return;
  current->setVolume(static_cast<float>(volume));
  // Reports the volume the player holds, not the one asked for: 0.3 is stored as a float and comes
  // back as 0.30000001192092896.
  volumeChangedEvent.emit(static_cast<double>(current->volume()), QoSClass::userInteractive);
}

void Video::zoomIn() {
  // The layer is touched only on the main queue; with no bound layer the change is dropped and
  // nothing is kept.
  platform::DispatchQueue::main()->async([video = self()] {
    if (auto layer = video->playerLayer()) layer->setVideoGravity(platform::AVLayerVideoGravityResizeAspectFill);
  });
}

void Video::zoomOut() {
  platform::DispatchQueue::main()->async([video = self()] {
    if (auto layer = video->playerLayer()) layer->setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
  });
}

void Video::setAirPlayEnabled(bool enabled) {
  auto current = playerOrKeep(
      [enabled](PendingPlayerSettings& pending) { pending.initialExternalPlaybackEnabled = enabled; },
      "Player not available when setting external playback enabled, storing for later");
  if (!current) return;
  // Both flags follow the one value, and each is written only when it differs.
  if (current->allowsExternalPlayback() != enabled) current->setAllowsExternalPlayback(enabled);
  if (current->usesExternalPlaybackWhileExternalScreenIsActive() != enabled) {
    current->setUsesExternalPlaybackWhileExternalScreenIsActive(enabled);
  }
}

bool Video::isAirPlayRouteActive() const {
  auto current = player();
  // The route counts only when both external-playback flags are on and the shared audio route has
  // an AirPlay output.
  if (!current || !current->allowsExternalPlayback() || !current->usesExternalPlaybackWhileExternalScreenIsActive()) {
    return false;
  }
  return platform::AVAudioSession::sharedInstance()->currentRoute().hasOutput(platform::AVAudioSessionPortAirPlay);
}

template <class Request>
platform::AVPlayerItemPtr Video::itemForTrackRequest(std::optional<Request> PendingPlayerSettings::*pending,
                                                     Request request) {
  std::lock_guard lock(_mutex);
  auto& waiting = _pendingPlayerSettings.*pending;
  // Any request of the same kind that was waiting is dropped first, so only the newest waits, and
  // one applied now cancels an older waiting one.
  waiting.reset();
  // After stop, the request waits even though an item is still present.
  if (_playerItem && !_pendingPlayerItemChange) return _playerItem;
  waiting = std::move(request);
  return nullptr;
}

void Video::setAudioTrack(const std::string& language, const std::string& trackType) {
  PendingAudioTrackSelection request{language, trackType};
  if (auto item = itemForTrackRequest(&PendingPlayerSettings::audioTrackSelection, request)) {
    applyAudioTrack(*item, request);
  }
}

void Video::setTextTrack(const std::optional<std::string>& language, const std::string& trackType) {
  PendingTextTrackSelection request{language, trackType};
  if (auto item = itemForTrackRequest(&PendingPlayerSettings::textTrackSelection, request)) {
    applyTextTrack(*item, request);
  }
}

void Video::applyAudioTrack(AVPlayerItem& item, const PendingAudioTrackSelection& request) {
  VideoTrackSelection::selectAudio(item, request);
  // The report reads the current item again rather than using item.
  if (!isAirPlayRouteActive()) _trackSelection.reportAudio(playerItem());
}

void Video::applyTextTrack(AVPlayerItem& item, const PendingTextTrackSelection& request) {
  VideoTrackSelection::selectText(item, request);
  // The text report is typed with the request's own track type.
  if (!isAirPlayRouteActive()) _trackSelection.reportText(playerItem(), request.trackType);
}

// MARK: queries

std::optional<double> Video::getCurrentPosition() const {
  auto current = player();
  if (!current) return std::nullopt;
  return current->currentTime().seconds();
}

std::optional<double> Video::getDuration() const {
  auto current = player();
  auto item = current ? current->currentItem() : nullptr;
  if (!item) return std::nullopt;
  return item->duration().seconds();
}

std::optional<bool> Video::isLiveStream() const {
  auto current = player();
  if (!current) return std::nullopt;
  auto item = current->currentItem();
  // A player without an item answers false, not none; a live stream is one whose duration is
  // indefinite.
  return item && item->duration().isIndefinite();
}

namespace {

std::optional<std::string> codecOfFirstTrack(const platform::AVPlayerItemPtr& item, const char* mediaType) {
  if (!item) return std::nullopt;
  // The first track whose asset track has the media type decides; null tracks are skipped, and no
  // match gives none.
  for (const auto& track : item->tracks()) {
    const auto& assetTrack = track ? track->assetTrack() : nullptr;
    if (assetTrack && assetTrack->mediaType() == mediaType) return trackCodecText(*assetTrack);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Video::getVideoCodec() const {
  return codecOfFirstTrack(playerItem(), platform::AVMediaTypeVideo);
}

std::optional<std::string> Video::getAudioCodec() const {
  return codecOfFirstTrack(playerItem(), platform::AVMediaTypeAudio);
}

// MARK: picture in picture

void Video::enablePip(bool canStartAutomaticallyFromInline) {
  bool bound = false;
  {
    std::lock_guard lock(_mutex);
    bound = _playerLayer != nullptr;
    // Only the latest request waits; bindView takes it with the rest of the pending view work.
    if (!bound) _pendingViewWork.pipCanStartAutomaticallyFromInline = canStartAutomaticallyFromInline;
  }
  if (bound) {
    setupPip(canStartAutomaticallyFromInline);
  } else {
    platform::print("Video not yet available, setting pip initialize to pending");
  }
}

void Video::setupPip(bool canStartAutomaticallyFromInline) {
  // The video is passed as owner so controller callbacks keep it alive.
  _pictureInPicture.setup(playerLayer(), canStartAutomaticallyFromInline, shared_from_this());
}

bool Video::requestPip(bool enabled) {
  // False without a player, even when a controller exists.
  if (!player()) return false;
  return _pictureInPicture.request(enabled);
}

}  // namespace tarsel
