/*
 * Drives one player for one view: binds a player layer to the view, loads a manifest into an asset
 * and item with optional FairPlay licensing, and observes item and player changes. It reports
 * those changes through its events and a playback state machine. Work that arrives too early is
 * parked under _mutex: a load before any view is bound waits in _pendingViewWork, and settings
 * made before a player exists wait in _pendingPlayerSettings. Observation sets are swapped under
 * the lock and ended outside it. Handlers hold the video weakly, and layer work goes to the main
 * thread.
 */
#include "TarselAVFoundation/Video.h"

#include <functional>
#include <utility>

#include "TarselAVFoundation/PendingLicenseData.h"
#include "TarselAVFoundation/DownloadStore.h"
#include "TarselAVFoundation/PlayerErrorDictionary.h"
#include "TarselAVFoundation/SharePlayProvider.h"
#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/UIKit/UIDevice.h"

namespace tarsel {

using platform::AVPlayer;
using platform::AVPlayerItem;
using platform::NSKeyValueObservingOptions;
using platform::NSObject;
using platform::QoSClass;

namespace {

// The minimum system version at which the audio session asks for the long-form video route-sharing
// policy; earlier versions get the default policy.
constexpr char kRouteSharingSystemVersion[] = "13.0";

// Midpoint of bounds in their own coordinates; for example, origin (0,0) with size 320x180 gives
// (160,90).
platform::CGPoint centreOf(const platform::CGRect& bounds) {
  return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
}

// The frame copies the view's frame, while the position takes the centre of the view's bounds.
// Both are set again each time the bounds change.
void fitLayerToView(platform::CALayer& layer, const platform::UIView& view) {
  layer.setFrame(view.frame());
  layer.setPosition(centreOf(view.bounds()));
}

// Runs work now on the main thread, else queues it there: layers and views belong to the main thread.
void onMainThread(std::function<void()> work) {
  if (platform::isMainThread()) {
    work();
  } else {
    platform::DispatchQueue::main()->async(std::move(work));
  }
}

using ObservationPtr = std::unique_ptr<platform::NSKeyValueObservation>;

// A key-value observation whose handler runs on the video while it lives.
template <class Handler>
ObservationPtr observeFor(NSObject& object, const std::string& keyPath, NSKeyValueObservingOptions options,
                          const std::weak_ptr<Video>& weakVideo, Handler handler) {
  // The handler holds only a weak pointer, so an observation never keeps the video alive and does
  // nothing once the video is destroyed.
  return object.observe(keyPath, options, [weakVideo, handler](NSObject& observed, const auto&) {
    if (auto video = weakVideo.lock()) handler(*video, observed);
  });
}

}  // namespace

// Hands both licence managers this video as delegate through a weak pointer, which needs the
// shared owner that make_shared provides.
std::shared_ptr<Video> Video::make() {
  auto video = std::make_shared<Video>(Token{});
  video->_loader->setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate>(video));
  video->_ksm->setLicenseRequestDelegate(std::weak_ptr<FairPlayLicenseDelegate>(video));
  // Ties the player's group watching to the group session the shared coordinator publishes.
  platform::DispatchQueue::main()->async([video] {
    if (auto provider = video->sharePlaySession()) provider->setGroupSession();
  });
  return video;
}

// Creates the key session manager, the loader and the state machine up front, so later methods use
// them without null checks.
Video::Video(Token)
    : _ksm(std::make_shared<FairPlayKeySessionManager>()),
      _loader(std::make_shared<FairPlayLoaderDelegate>()),
      _playbackStateMachine(std::make_shared<PlaybackStateMachine>()),
      _pictureInPicture({pipWillStartEvent, pipDidStartEvent, pipWillStopEvent, pipDidStopEvent}),
      _trackSelection(audioTrackChangedEvent, textTrackChangedEvent) {}

// Destruction disposes, so observers, listeners and the player are released even without an
// explicit dispose call.
Video::~Video() { dispose(); }

// Valid only while a shared_ptr owns the video, which means not during construction or
// destruction.
std::shared_ptr<Video> Video::self() { return std::static_pointer_cast<Video>(shared_from_this()); }

// Copies the pointer under _mutex so callers on any thread get a consistent snapshot, though the
// player may be replaced right afterwards.
platform::AVPlayerPtr Video::player() const {
  std::lock_guard lock(_mutex);
  return _player;
}

platform::AVPlayerItemPtr Video::playerItem() const {
  std::lock_guard lock(_mutex);
  return _playerItem;
}

std::shared_ptr<platform::AVPlayerLayer> Video::playerLayer() const {
  std::lock_guard lock(_mutex);
  return _playerLayer;
}

// Made on the first call and only once, even when calls come at the same time. The result of
// makeIfSupported, null included, is cached.
std::shared_ptr<ISharePlayProvider> Video::sharePlaySession() {
  std::call_once(_sharePlaySessionOnce, [this] { _sharePlaySession = SharePlayProvider::makeIfSupported(); });
  return _sharePlaySession;
}

void Video::configureAudioSession() {
  const auto policy = platform::UIDevice::currentDevice()->isSystemVersionAtLeast(kRouteSharingSystemVersion)
                          ? platform::AVAudioSessionRouteSharingPolicy::longFormVideo
                          : platform::AVAudioSessionRouteSharingPolicy::defaultPolicy;
  platform::ErrorPtr error;
  if (!platform::AVAudioSession::sharedInstance()->setCategory(platform::AVAudioSessionCategoryPlayback,
                                                               platform::AVAudioSessionModeMoviePlayback, policy,
                                                               platform::AVAudioSessionCategoryOptions::none, &error)) {
    // A failure is only logged; loading and playback go on regardless.
    platform::print("Error setting audio session category and mode: " + (error ? error->description() : ""));
  }
}

// Prefers a downloaded copy: the stored location is used only when its asset cache reports it
// playable offline. Otherwise the network manifest is used, and the container is marked as not
// offline.
std::shared_ptr<AVAssetContainer> Video::makeAssetContainer(const platform::URL& manifestUrl) {
  const auto location = DownloadStore::downloadedLocation(manifestUrl);
  if (location) {
    auto offlineAsset = std::make_shared<platform::AVURLAsset>(*location);
    if (const auto& cache = offlineAsset->assetCache(); cache && cache->isPlayableOffline()) {
      return std::make_shared<AVAssetContainer>(offlineAsset, true);
    }
  }
  return std::make_shared<AVAssetContainer>(std::make_shared<platform::AVURLAsset>(manifestUrl), false);
}

// MARK: view binding and loading

void Video::bindView(const std::shared_ptr<platform::UIView>& view) {
  // player() may still be null here when no load has run yet; attachPlayerToLayer puts the player
  // on the layer later.
  auto layer = platform::AVPlayerLayer::playerLayerWithPlayer(player());
  fitLayerToView(*layer, *view);
  layer->setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
  // Index 0 places the video beneath the view's other sublayers.
  view->layer()->insertSublayer(layer, 0);

  ObservationSet observations;
  // Weak captures mean this observation does not keep the layer or the view alive.
  observations.add(view->layer()->observe(
      "bounds", NSKeyValueObservingOptions::none,
      [weakLayer = std::weak_ptr(layer), weakView = std::weak_ptr(view)](NSObject&, const auto&) {
        auto boundLayer = weakLayer.lock();
        auto boundView = weakView.lock();
        if (boundLayer && boundView) fitLayerToView(*boundLayer, *boundView);
      }));
  // Reports the displayed video size each time the layer's video rectangle changes.
  observations.add(observeFor(*layer, "videoRect", NSKeyValueObservingOptions::none, std::weak_ptr<Video>(self()),
                              [](Video& video, NSObject& observed) {
                                video.onVideoRectChanged(static_cast<platform::AVPlayerLayer&>(observed));
                              }));

  PendingViewWork pending;
  {
    std::lock_guard lock(_mutex);
    _playerLayer = layer;
    std::swap(_viewObservations, observations);
    // Takes whatever work was parked while no layer existed and clears it, so each parked item
    // runs once, here.
    pending = std::exchange(_pendingViewWork, {});
  }
  // The replaced observations end here, outside the lock.
  observations.end();
  if (pending.pipCanStartAutomaticallyFromInline) setupPip(*pending.pipCanStartAutomaticallyFromInline);
  if (const auto& load = pending.load) {
    // A load that arrived before the bind runs now, with the arguments it was given.
    createPlayer(load->manifestUri, load->licenseUri, load->certificate, load->initialPositionSeconds);
  }
}

void Video::load(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                 const std::optional<std::string>& certificate, double initialPositionSeconds) {
  // Registers this video with the state machine on every load, before any player event is fed to
  // the machine.
  _playbackStateMachine->initializeWithListener(self());
  bool bound = false;
  {
    // Decided and stored under one lock, so a bind on the main thread cannot miss the pending load.
    std::lock_guard lock(_mutex);
    bound = _playerLayer != nullptr;
    if (!bound) _pendingViewWork.load = PendingLoadData{manifestUri, licenseUri, certificate, initialPositionSeconds};
  }
  if (bound) {
    createPlayer(manifestUri, licenseUri, certificate, initialPositionSeconds);
  } else {
    platform::print("Video not yet available, store pending load data");
  }
}

// Builds or reuses the player for a new item. It resets the state machine, swaps the item
// observers, loads the asset and installs the item, then applies settings parked while no player
// existed. Finally it feeds the machine preparing and starts playback.
void Video::createPlayer(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                         const std::optional<std::string>& certificate, double initialPositionSeconds) {
  // _shouldDispose is set by a dispose that found no player. The next createPlayer then disposes
  // again and returns, so a load in flight when the video was disposed does not start playback.
  bool shouldDispose = false;
  {
    std::lock_guard lock(_mutex);
    shouldDispose = _shouldDispose;
  }
  if (shouldDispose) {
    dispose();
    std::lock_guard lock(_mutex);
    // Cleared so that a later load proceeds normally.
    _shouldDispose = false;
    return;
  }
  // Order matters: the old item's observers are removed before loadAsset replaces _playerItem, and
  // observers for the new item are added after it.
  _playbackStateMachine->reset();
  removeObservers();
  loadAsset(manifestUri, licenseUri, certificate);
  ObservationSet observations;
  addObservers(observations);

  auto item = playerItem();
  auto currentPlayer = player();
  if (currentPlayer) {
    // An existing player is reused and keeps its coordinator delegate; only its item changes.
    currentPlayer->replaceCurrentItemWithPlayerItem(item);
  } else {
    currentPlayer = AVPlayer::make(item);
    auto provider = sharePlaySession();
    // The coordinator delegate is set only here, when the player is first created.
    currentPlayer->playbackCoordinator()->setDelegate(provider ? provider->getSharePlaySession() : nullptr);
  }
  PendingPlayerSettings pending;
  {
    // One step: a setter that finds no player leaves its value here, one that finds it applies it.
    std::lock_guard lock(_mutex);
    _player = currentPlayer;
    _pendingPlayerItemChange = false;
    pending = std::exchange(_pendingPlayerSettings, {});
  }
  observePlayer(observations, currentPlayer);
  replaceObservations(&Video::_playerObservations, std::move(observations));

  // Track choices made while no player existed are applied to the new item, text first and then
  // audio.
  if (item && pending.textTrackSelection) applyTextTrack(*item, *pending.textTrackSelection);
  if (item && pending.audioTrackSelection) applyAudioTrack(*item, *pending.audioTrackSelection);
  if (auto provider = sharePlaySession()) provider->getSharePlaySession()->setPlayerRef(currentPlayer);

  loadEvent.emit(QoSClass::userInteractive);
  _playbackStateMachine->update(PlayerEvent::preparing);
  // An item that became ready before the machine was preparing had its inputs refused then.
  if (item && item->status() == AVPlayerItem::Status::readyToPlay &&
      _playbackStateMachine->state() == PlaybackState::preparing) {
    giveReadyInputs(*currentPlayer);
  }

  // -1.0 marks that no volume is pending; any other value, 0 included, is applied.
  if (pending.initialVolume != -1.0) {
    platform::NSLog("Found pending initial volume, setting now.");
    setVolume(pending.initialVolume);
  }
  if (pending.initialExternalPlaybackEnabled) {
    platform::NSLog("Found pending external playback, setting now");
    setAirPlayEnabled(*pending.initialExternalPlaybackEnabled);
  }
  // Zero means starting from the beginning, so no seek is made.
  if (initialPositionSeconds != 0) {
    platform::NSLog("Loading at initial position.");
    seekTo(initialPositionSeconds);
  }
  attachPlayerToLayer(currentPlayer);
  // Every createPlayer that gets this far ends by playing; the _pendingPlayerItemChange flag set
  // by stop was cleared above.
  play();
}

void Video::attachPlayerToLayer(const platform::AVPlayerPtr& currentPlayer) {
  // The weak capture keeps the queued block from holding a video alive after it is released.
  onMainThread([weakSelf = std::weak_ptr<Video>(self()), currentPlayer] {
    auto video = weakSelf.lock();
    auto layer = video ? video->playerLayer() : nullptr;
    // A dispose that ran meanwhile took the player away; it must not come back on the layer.
    if (layer && !layer->player() && video->player() == currentPlayer) layer->setPlayer(currentPlayer);
  });
}

// Each failure below emits an error event and returns before _playerItem is set.
void Video::loadAsset(const std::string& manifestUri, const std::optional<std::string>& licenseUri,
                      const std::optional<std::string>& certificate) {
  const auto manifestUrl = platform::URL::fromString(manifestUri);
  if (!manifestUrl) {
    errorEvent.emit(platform::Dictionary{{"message", "Invalid manifest url"}}, QoSClass::utility);
    return;
  }
  const auto container = makeAssetContainer(*manifestUrl);
  const auto asset = container->asset;
  {
    std::lock_guard lock(_mutex);
    _asset = asset;
  }
  // Offline assets get their keys through a content key session. Streaming assets use the resource
  // loader delegate, which needs a certificate. Without a licence URI, neither is set up.
  if (licenseUri && container->isOffline) {
    const auto licenseUrl = platform::URL::fromString(*licenseUri);
    if (!licenseUrl) {
      errorEvent.emit(platform::Dictionary{{"message", "Invalid Fairplay license url"}}, QoSClass::utility);
      return;
    }
    auto keySession = _ksm->createContentKeySession();
    _ksm->registerPendingLicense(PendingLicenseData{true, std::nullopt, std::nullopt, *manifestUrl, *licenseUrl,
                                                    certificate, nullptr, keySession});
    keySession->addContentKeyRecipient(asset);
    std::lock_guard lock(_mutex);
    // Kept so that dispose can detach the asset from the session and hand the session back to
    // _ksm.
    _contentKeySession = keySession;
  } else if (licenseUri) {
    if (!certificate) {
      errorEvent.emit(platform::Dictionary{{"message", "Invalid Fairplay certificate"}}, QoSClass::utility);
      return;
    }
    // Resource loader callbacks arrive on a global default-priority queue, not on the main thread.
    asset->resourceLoader()->setDelegate(_loader, platform::DispatchQueue::global(QoSClass::defaultClass));
    _loader->setDRMInfo(*licenseUri, *certificate);
  }
  auto item = std::make_shared<AVPlayerItem>(asset);
  std::lock_guard lock(_mutex);
  _playerItem = std::move(item);
}

// MARK: licences

void Video::setLicense(const std::string& requestId, const std::string& license) {
  // Passed to both the streaming loader and the key session manager, since either of them may have
  // issued requestId.
  _loader->setLicense(requestId, license);
  _ksm->setLicense(requestId, license);
}

// Left empty: a failed licence request produces no event from this class.
void Video::licenseRequestFailed(const std::string&, const platform::ErrorPtr&) {}

void Video::makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                               const std::string& inventoryId, const std::string& licenseUri) {
  // The query of a licence URL can carry a token: only the rest is logged.
  const auto url = platform::URL::fromString(licenseUri);
  platform::NSLog("makeLicenseRequest - " + (url ? url->absoluteStringWithoutQuery() : std::string("<invalid url>")));
  // Listeners receive the full licenseUri, query included; only the log leaves the query out.
  licenseEvent.emit(platform::Dictionary{{"requestId", requestId},
                                         {"serverPlaybackContext", serverPlaybackContext},
                                         {"inventoryId", inventoryId},
                                         {"licenseUri", licenseUri}},
                    QoSClass::utility);
}

// MARK: stop and dispose

void Video::stop() {
  if (auto current = player()) {
    current->pause();
  } else {
    platform::NSLog("Player not yet loaded when calling pause");
  }
  std::lock_guard lock(_mutex);
  // Set even when no player exists; createPlayer clears it.
  _pendingPlayerItemChange = true;
}

// Can be called more than once: each resource is exchanged out under the lock, so a later call
// finds nothing left to release except the layer, which stays in _playerLayer.
void Video::dispose() {
  // Observers and listeners are removed first, so no event goes out while the player is torn down.
  replaceObservations(&Video::_viewObservations, {});
  removeAllEventListeners();
  removeObservers();

  std::shared_ptr<platform::AVPlayerLayer> layer;
  std::shared_ptr<platform::AVURLAsset> asset;
  std::shared_ptr<platform::AVContentKeySession> keySession;
  platform::AVPlayerPtr currentPlayer;
  {
    std::lock_guard lock(_mutex);
    layer = _playerLayer;
    asset = std::exchange(_asset, nullptr);
    keySession = std::exchange(_contentKeySession, nullptr);
    _playerItem = nullptr;
    currentPlayer = std::exchange(_player, nullptr);
    // With no player yet, the dispose is remembered, and the next createPlayer disposes instead of
    // starting playback.
    if (!currentPlayer) _shouldDispose = true;
  }
  if (layer) {
    // The layer stays in _playerLayer; it is only detached from the player and from its
    // superlayer, on the main thread.
    onMainThread([layer] {
      layer->setPlayer(nullptr);
      layer->removeFromSuperlayer();
    });
  }
  if (asset) {
    // Clears the loader delegate so no further resource requests reach _loader.
    asset->resourceLoader()->setDelegate({}, nullptr);
    if (keySession) {
      keySession->removeContentKeyRecipient(asset);
      _ksm->removeKeySession(keySession);
    }
  }
  if (currentPlayer) {
    currentPlayer->pause();
    // Pausing and emptying the item stop playback even while other owners still hold the player.
    currentPlayer->replaceCurrentItemWithPlayerItem(nullptr);
  }
}

void Video::removeAllEventListeners() {
  audioTrackChangedEvent.removeAllListeners();
  errorEvent.removeAllListeners();
  licenseEvent.removeAllListeners();
  loadEvent.removeAllListeners();
  pipDidStartEvent.removeAllListeners();
  pipDidStopEvent.removeAllListeners();
  pipWillStartEvent.removeAllListeners();
  pipWillStopEvent.removeAllListeners();
  playbackBandwidthChangedEvent.removeAllListeners();
  playbackBitrateChangedEvent.removeAllListeners();
  playbackStateChangedEvent.removeAllListeners();
  playerItemStatusChangedEvent.removeAllListeners();
  seekCompletedEvent.removeAllListeners();
  textTrackChangedEvent.removeAllListeners();
  videoSizeChangedEvent.removeAllListeners();
  volumeChangedEvent.removeAllListeners();
}

// MARK: observation

void Video::addObservers(ObservationSet& observations) {
  auto item = playerItem();
  if (!item) return;
  const std::weak_ptr<Video> weakSelf = self();
  auto registry = std::make_unique<SingleRegisterKVO>();
  const auto center = platform::NotificationCenter::defaultCenter();
  // Both notifications are limited to this item, so ends and log entries from other items are not
  // seen.
  registry->addObserver(
      center, shared_from_this(),
      [weakSelf](const platform::Notification&) {
        if (auto video = weakSelf.lock()) video->playerDidFinishPlaying();
      },
      platform::AVPlayerItemDidPlayToEndTimeNotification, item);
  registry->addObserver(
      center, shared_from_this(),
      [weakSelf](const platform::Notification&) {
        if (auto video = weakSelf.lock()) video->onNewAccessLog();
      },
      platform::AVPlayerItemNewAccessLogEntryNotification, item);
  observations.add(std::move(registry));

  // Only new values are asked for; the handlers ignore the change and read current state from the
  // player instead.
  const auto options = NSKeyValueObservingOptions::newValue;
  observations.add(
      observeFor(*item, "status", options, weakSelf, [](Video& v, NSObject&) { v.onItemStatusChanged(); }));
  observations.add(observeFor(*item, "currentMediaSelection", options, weakSelf,
                              [](Video& v, NSObject&) { v.onMediaSelectionChanged(); }));
  observations.add(observeFor(*item, "error", options, weakSelf, [](Video& v, NSObject&) { v.onItemError(); }));
}

void Video::observePlayer(ObservationSet& observations, const platform::AVPlayerPtr& currentPlayer) {
  const std::weak_ptr<Video> weakSelf = self();
  const auto options = NSKeyValueObservingOptions::newValue;
  observations.add(observeFor(*currentPlayer, "timeControlStatus", options, weakSelf,
                              [](Video& v, NSObject&) { v.onTimeControlStatusChanged(); }));
  observations.add(observeFor(*currentPlayer, "externalPlaybackActive", options, weakSelf,
                              [](Video& v, NSObject&) { v.onExternalPlaybackActiveChanged(); }));
}

// Item and player observations share _playerObservations; view observations are kept apart and
// survive a reload.
void Video::removeObservers() { replaceObservations(&Video::_playerObservations, {}); }

// slot picks which member set is replaced; for example, dispose passes &Video::_viewObservations
// with an empty set.
void Video::replaceObservations(ObservationSet Video::*slot, ObservationSet replacement) {
  {
    std::lock_guard lock(_mutex);
    std::swap(this->*slot, replacement);
  }
  // Outside the lock: an ending observation may wait for a handler that takes it.
  replacement.end();
}

void Video::playerDidFinishPlaying() { _playbackStateMachine->update(PlayerEvent::ended); }

void Video::onItemStatusChanged() {
  auto currentPlayer = player();
  // Reads the player's current item rather than _playerItem, so it reflects what the player
  // actually holds.
  auto item = currentPlayer ? currentPlayer->currentItem() : nullptr;
  if (!item) return;
  const AVPlayerItem::Status status = item->status();
  switch (status) {
    case AVPlayerItem::Status::readyToPlay: giveReadyInputs(*currentPlayer); break;
    case AVPlayerItem::Status::unknown:
    case AVPlayerItem::Status::failed: break;
    default: platform::NSLog("Something went wrong handling unknown item status");
  }
  // The status is emitted for every change, failed and unknown included.
  playerItemStatusChangedEvent.emit(status, QoSClass::userInteractive);
}

// Called by the status observer, or by createPlayer when the item was ready early. A player that
// is already playing moves the machine straight on to play.
void Video::giveReadyInputs(AVPlayer& currentPlayer) {
  _playbackStateMachine->update(PlayerEvent::prepared);
  if (auto provider = sharePlaySession()) provider->getSharePlaySession()->coordinateWithGroupSession();
  if (currentPlayer.timeControlStatus() == AVPlayer::TimeControlStatus::playing) {
    _playbackStateMachine->update(PlayerEvent::play);
  }
}

// Maps the player's time-control status to a state machine input, giving none when there is no
// player.
std::optional<PlayerEvent> Video::timeControlInput() const {
  auto currentPlayer = player();
  if (!currentPlayer) return std::nullopt;
  switch (currentPlayer->timeControlStatus()) {
    case AVPlayer::TimeControlStatus::playing: return PlayerEvent::play;
    case AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate: return PlayerEvent::buffering;
    case AVPlayer::TimeControlStatus::paused:
      // Paused with a non-zero rate gives no input, which leaves the machine's state unchanged.
      if (currentPlayer->rate() == 0) return PlayerEvent::pause;
      return std::nullopt;
  }
  return std::nullopt;
}

void Video::onTimeControlStatusChanged() {
  if (!player()) {
    platform::NSLog("Time control status change without active player");
    return;
  }
  const auto input = timeControlInput();
  // While an AirPlay route is active, prepared is fed to the machine before play.
  if (input == PlayerEvent::play && isAirPlayRouteActive()) _playbackStateMachine->update(PlayerEvent::prepared);
  if (input) _playbackStateMachine->update(*input);
}

void Video::onExternalPlaybackActiveChanged() {
  auto currentPlayer = player();
  if (!currentPlayer || currentPlayer->isExternalPlaybackActive()) return;
  // Back from an external route: what was selected there is selected here and reported.
  auto item = playerItem();
  // Without an item, a default SelectedTracks is used; audio is set only when an audio track is
  // selected.
  const SelectedTracks selected = item ? VideoTrackSelection::selectedTracks(*item) : SelectedTracks{};
  setTextTrack(selected.text.language, selected.text.trackType);
  if (selected.audio) setAudioTrack(selected.audio->language, selected.audio->trackType);
}

void Video::onMediaSelectionChanged() {
  if (isAirPlayRouteActive()) _trackSelection.reportSelection(playerItem());
}

void Video::onNewAccessLog() {
  auto currentPlayer = player();
  auto item = currentPlayer ? currentPlayer->currentItem() : nullptr;
  auto log = item ? item->accessLog() : nullptr;
  if (!log || log->events().empty()) return;
  // Only the newest entry is reported.
  const auto& event = log->events().back();
  platform::print("Got an access log entry: " + event->description());
  // -1 means the average bitrate is unknown, so the indicated bitrate is used instead; for
  // example, average -1 with indicated 2000000 reports 2000000.
  const double bitrate =
      event->indicatedAverageBitrate() == -1 ? event->indicatedBitrate() : event->indicatedAverageBitrate();
  playbackBitrateChangedEvent.emit(platform::Dictionary{{"bitrate", bitrate}}, QoSClass::utility);
  playbackBandwidthChangedEvent.emit(platform::Dictionary{{"bandwidth", event->observedBitrate()}}, QoSClass::utility);
}

void Video::onVideoRectChanged(const platform::AVPlayerLayer& layer) {
  const platform::CGRect rect = layer.videoRect();
  const double width = rect.size.width;
  const double height = rect.size.height;
  // A 1920x1080 rectangle gives a pixelRatio of about 1.78; a zero height gives an infinite or NaN
  // ratio.
  videoSizeChangedEvent.emit(platform::Dictionary{{"width", width}, {"height", height}, {"pixelRatio", width / height}},
                             QoSClass::userInteractive);
}

void Video::onItemError() {
  auto currentPlayer = player();
  auto item = currentPlayer ? currentPlayer->currentItem() : nullptr;
  auto error = item ? item->error() : nullptr;
  if (!error) return;
  std::optional<std::string> errorLog;
  if (auto log = item->errorLog()) errorLog = log->description();
  // The item's error log description is included only when the item has an error log.
  auto dictionary = makeErrorDictionary(error, "unknown", errorLog);
  platform::NSLog("Something went wrong: " + error->localizedDescription());
  errorEvent.emit(std::move(dictionary), QoSClass::utility);
}

// Emitted at utility priority, unlike the status and load events, which use user-interactive
// priority.
void Video::onPlaybackStateChanged(PlaybackState state) {
  playbackStateChangedEvent.emit(state, QoSClass::utility);
}

}  // namespace tarsel
