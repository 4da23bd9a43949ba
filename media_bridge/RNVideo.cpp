/*
 * Wraps one tarsel::Video player for the script layer. Calls arriving on the method queue run in
 * script order through inScriptOrder. playerInitialize and dispose swap the player on the main
 * queue; while such a swap is pending, later steps wait in _stepsAfterPlayerChange until
 * playerChangeMade, posted back to the method queue, drains them. The player pointer is swapped
 * under _videoMutex and read through video(), so each step uses whichever player is held when it
 * runs. Player events reach the script through the last created module. Load and ready-to-play
 * notices set up CommandCenter and turn its skip commands on.
 */
#include "media_bridge/RNVideo.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "media_bridge/CommandCenter.h"
#include "media_bridge/NowPlayable.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URL.h"
#include "platform/ScriptHost/LastCreatedModule.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace media_bridge {

using namespace platform;
using tarsel::Video;

namespace {

using Forward = ScriptEventForward<Video>;

// The pip controller is ignored; the same event carries {"enabled": true} on start and {"enabled":
// false} on stop.
auto pipEnabled(bool enabled) {
  return [enabled](const Video::PipControllerPtr&) { return Dictionary{{"enabled", enabled}}; };
}

// Every event of the module, in the order the script is told, with the constant that names it and the
// player events sent as it. "bufferingUpdate" and "telemeterMilestone" are declared and never sent.
const ScriptEventTable<Video>& videoEvents() {
  // Never freed, like the session table. A Forward subscribes to one player event, optionally
  // turning its payload into the body, for example a PlaybackState into {"state": "<its string>"}.
  static const auto* table = new ScriptEventTable<Video>{
      {"RNVideo.licenseRequest", "EVENT_LICENSE_REQUEST", Forward(&Video::licenseEvent)},
      {"RNVideo.playbackStateChanged", "EVENT_PLAYBACK_STATE_CHANGED",
       Forward(&Video::playbackStateChangedEvent,
               [](tarsel::PlaybackState state) {
                 return Dictionary{{"state", std::string(tarsel::playbackStateString(state))}};
               })},
      {"RNVideo.playbackError", "EVENT_PLAYBACK_ERROR", Forward(&Video::errorEvent)},
      {"RNVideo.videoSizeChanged", "EVENT_PLAYBACK_VIDEO_SIZE_CHANGED", Forward(&Video::videoSizeChangedEvent)},
      {"RNVideo.bitrateChanged", "EVENT_PLAYBACK_BITRATE_CHANGED", Forward(&Video::playbackBitrateChangedEvent)},
      {"RNVideo.bandwidthChanged", "EVENT_PLAYBACK_BANDWIDTH_CHANGED", Forward(&Video::playbackBandwidthChangedEvent)},
      {"RNVideo.bufferingUpdate", "EVENT_BUFFERING_UPDATE"},
      {"RNVideo.volumeChanged", "EVENT_VOLUME_CHANGED",
       Forward(&Video::volumeChangedEvent, [](double volume) { return Dictionary{{"volume", volume}}; })},
      {"RNVideo.pipChanged", "EVENT_PIP_CHANGED", Forward(&Video::pipDidStartEvent, pipEnabled(true)),
       Forward(&Video::pipDidStopEvent, pipEnabled(false))},
      {"RNVideo.audioTrackChanged", "EVENT_AUDIO_TRACK_CHANGED", Forward(&Video::audioTrackChangedEvent)},
      {"RNVideo.textTrackChanged", "EVENT_TEXT_TRACK_CHANGED", Forward(&Video::textTrackChangedEvent)},
      {"RNVideo.telemeterMilestone", "EVENT_TELEMETER_MILESTONE"},
  };
  return *table;
}

// bindView waits this long on the main queue before it looks up the view.
constexpr auto kBindViewDelay = std::chrono::milliseconds(100);

// Output longer than 127 characters is cut off by snprintf rather than overflowing the buffer.
std::string withNumber(const char* format, double number) {
  char line[128];
  std::snprintf(line, sizeof line, format, number);
  return line;
}

// How a secret is logged: whether it is there and how long it is, never its text.
std::string sizeOf(const std::optional<std::string>& secret) {
  // For example "abc" logs as "3 bytes" and an absent value logs as "nil".
  return secret ? std::to_string(secret->size()) + " bytes" : "nil";
}

// A script number that cannot be a position or a volume is refused with a log line.
bool isFiniteOrRefused(double number, const char* method) {
  // NaN and both infinities fail; callers then drop the call before it is ever queued.
  if (std::isfinite(number)) return true;
  NSLog(std::string(method) + " refused: the number must be finite");
  return false;
}

// Resolves the player's answer, or rejects with message when there is none.
template <class T>
void answer(const std::optional<T>& value, const PromiseResolver& resolve, const PromiseRejecter& reject,
            const char* message) {
  // An absent answer, from no player or from the player itself, rejects with a fixed code and the
  // given message.
  if (value) {
    resolve(*value);
  } else {
    reject("TODO", message);
  }
}

}  // namespace

SCRIPT_REGISTER_MODULE(RNVideo);

std::vector<ScriptMethodDescriptor> RNVideo::scriptMethods() {
  // As in the session module, each selector's colons count the parameters of the method it names.
  return {
      exportScriptMethod("initialize", &RNVideo::initialize),
      exportScriptMethod("playerInitialize", &RNVideo::playerInitialize),
      exportScriptMethod("bindView:", &RNVideo::bindView),
      exportScriptMethod("load:licenseUri:certificate:initialPosition:", &RNVideo::load),
      exportScriptMethod("play", &RNVideo::play),
      exportScriptMethod("pause", &RNVideo::pause),
      exportScriptMethod("enablePip", &RNVideo::enablePip),
      exportScriptMethod("requestPip:resolve:reject:", &RNVideo::requestPip),
      exportScriptMethod("seekTo:", &RNVideo::seekTo),
      exportScriptMethod("setAudioTrack:trackType:", &RNVideo::setAudioTrack),
      exportScriptMethod("setAirPlayEnabled:", &RNVideo::setAirPlayEnabled),
      exportScriptMethod("setTextTrack:trackType:", &RNVideo::setTextTrack),
      exportScriptMethod("setVolume:", &RNVideo::setVolume),
      exportScriptMethod("stop:reject:", &RNVideo::stop),
      exportScriptMethod("zoomIn:reject:", &RNVideo::zoomIn),
      exportScriptMethod("zoomOut:reject:", &RNVideo::zoomOut),
      exportScriptMethod("getCurrentPosition:reject:", &RNVideo::getCurrentPosition),
      exportScriptMethod("getDuration:reject:", &RNVideo::getDuration),
      exportScriptMethod("isLiveStream:reject:", &RNVideo::isLiveStream),
      exportScriptMethod("getAudioCodec:reject:", &RNVideo::getAudioCodec),
      exportScriptMethod("getVideoCodec:reject:", &RNVideo::getVideoCodec),
      exportScriptMethod("setLicense:license:", &RNVideo::setLicense),
      exportScriptMethod("dispose", &RNVideo::dispose),
  };
}

RNVideo::RNVideo() {
  NSLog("create RNVideo");
  // Runs once for each module created, before any player exists.
  Video::configureAudioSession();
}

RNVideo::~RNVideo() {
  // The handlers of a set-up hold their module, so a module that goes away has none installed: only
  // its player is left to dispose.
  if (auto video = std::move(_video)) DispatchQueue::main()->async([video] { video->dispose(); });
}

// Makes this instance the target of every later sendEvent, including events from players of older
// modules.
void RNVideo::moduleDidInitialize() { LastCreatedModule<RNVideo>::note(*this); }

std::shared_ptr<RNVideo> RNVideo::lastCreated() { return LastCreatedModule<RNVideo>::get(); }

void RNVideo::sendEvent(const std::string& name, std::optional<Value> body) {
  auto module = lastCreated();
  // Events are dropped, not queued, while no module exists or the newest one is not connected.
  if (!module || !module->isConnected()) return;
  module->sendScriptEvent(name, std::move(body));
}

std::shared_ptr<RNVideo> RNVideo::self() { return std::static_pointer_cast<RNVideo>(shared_from_this()); }

std::shared_ptr<Video> RNVideo::video() const {
  // Returns a copy taken under the lock, so the caller keeps a usable player even if the main
  // queue swaps it right afterwards.
  std::lock_guard lock(_videoMutex);
  return _video;
}

Dictionary RNVideo::moduleConstants() { return videoEvents().constants(); }

std::vector<std::string> RNVideo::supportedEventNames() const { return videoEvents().names(); }

// False when there is no method queue yet or the caller is on another thread; steps from other
// threads are never deferred.
bool RNVideo::onMethodQueue() const {
  auto queue = methodQueue();
  return queue && queue->isCurrent();
}

// A step is deferred only on the method queue while a swap is pending. For example,
// playerInitialize followed by play keeps play waiting until the new player is held.
void RNVideo::inScriptOrder(std::function<void()> step) {
  if (onMethodQueue() && _playerChangePending) {
    _stepsAfterPlayerChange.push_back(std::move(step));
    return;
  }
  step();
}

void RNVideo::changePlayerOnMain(std::function<void(RNVideo&)> change) {
  inScriptOrder([this, change = std::move(change)] {
    // The pending flag is set, and playerChangeMade posted back, only when the step runs on the
    // method queue; from elsewhere the change just runs on the main queue.
    auto queue = onMethodQueue() ? methodQueue() : nullptr;
    if (queue) _playerChangePending = true;
    // self() keeps the module alive until both the change and the follow-up on the method queue
    // have run.
    DispatchQueue::main()->async([module = self(), change, queue] {
      change(*module);
      if (queue) queue->async([module] { module->playerChangeMade(); });
    });
  });
}

// Runs on the method queue once the main-queue change is done, then replays the deferred steps in
// order.
void RNVideo::playerChangeMade() {
  _playerChangePending = false;
  // A step may ask for the next change; the steps after it wait for that one.
  while (!_playerChangePending && !_stepsAfterPlayerChange.empty()) {
    auto step = std::move(_stepsAfterPlayerChange.front());
    _stepsAfterPlayerChange.pop_front();
    step();
  }
}

void RNVideo::playerInitialize() {
  changePlayerOnMain([](RNVideo& module) {
    auto video = Video::make();
    // The new player is subscribed before video() can return it, so callers only see a player
    // whose events already reach the script.
    module.subscribe(*video);
    std::shared_ptr<Video> previous;
    {
      std::lock_guard lock(module._videoMutex);
      // The swap happens under the lock, but the old player's dispose runs after the lock is
      // released.
      previous = std::exchange(module._video, video);
    }
    // A replaced player would otherwise play on and keep sending its events.
    if (previous) previous->dispose();
  });
}

void RNVideo::subscribe(Video& video) {
  auto module = self();
  // The emitter argument is ignored; every event goes through the static sendEvent, that is, to
  // the last created module.
  videoEvents().subscribe(video, module, [](ScriptEventEmitter&, const std::string& name, std::optional<Value> body) {
    sendEvent(name, std::move(body));
  });
  video.loadEvent.addListener(module, [](RNVideo& listener) {
    // The load notice may arrive on any thread; command set-up always moves to the main queue.
    DispatchQueue::main()->async([module = listener.self()] { module->onLoaded(); });
  });
  video.playerItemStatusChangedEvent.addListener(module, [](RNVideo& listener, const AVPlayerItem::Status& status) {
    // Only the readyToPlay status acts; every other status is ignored.
    if (status != AVPlayerItem::Status::readyToPlay) return;
    DispatchQueue::main()->async([module = listener.self()] { module->onItemReady(); });
  });
  // Each finished seek commits the Now Playing information.
  video.seekCompletedEvent.addListener(module, [](RNVideo&) { NowPlayable::shared()->commit(); });
}

void RNVideo::onLoaded() {
  CommandCenter::setup(self());
  // The item may have become ready before this set-up switched the skips off.
  onItemReady();
}

void RNVideo::onItemReady() {
  // Skips only for a held player whose title is known not to be live (a duration known).
  auto held = video();
  // isLiveStream() is optional: "== false" excludes both live titles and titles that are not yet
  // known.
  if (held && held->isLiveStream() == false) CommandCenter::enableSkipCommands();
}

void RNVideo::bindView(int64_t tag) {
  inScriptOrder([this, tag] {
    // The player is read when the delayed block runs, not when bindView is called, so a player
    // installed during the delay is the one bound.
    DispatchQueue::main()->asyncAfter(kBindViewDelay, [module = self(), tag] {
      auto view = module->viewForScriptTag(tag);
      if (!view) {
        NSLog("videoView is nil");
        return;
      }
      if (auto video = module->video()) video->bindView(view);
    });
  });
}

void RNVideo::load(std::string manifestUri, std::optional<std::string> licenseUri,
                   std::optional<std::string> certificate, double initialPosition) {
  // Only the manifest URL appears in the log; the licence URI and certificate are logged by size
  // alone.
  NSLog("load \nmanifest = " + URL::stringForLog(manifestUri) + " \nlicense = " + sizeOf(licenseUri) + " \ncert = " + sizeOf(certificate));
  if (!isFiniteOrRefused(initialPosition, "load")) return;
  inScriptOrder([this, manifestUri = std::move(manifestUri), licenseUri = std::move(licenseUri),
                 certificate = std::move(certificate), initialPosition] {
    // With no player held the load is dropped without a log line.
    if (auto held = video()) held->load(manifestUri, licenseUri, certificate, initialPosition);
  });
}

void RNVideo::play() {
  NSLog("play");
  inScriptOrder([this] {
    if (auto held = video()) held->play();
    // The Now Playing rate is updated even when no player is held; pause sets 0 the same way.
    NowPlayable::shared()->updatePlaybackRate(1);
  });
}

void RNVideo::pause() {
  NSLog("pause");
  inScriptOrder([this] {
    if (auto held = video()) held->pause();
    NowPlayable::shared()->updatePlaybackRate(0);
  });
}

void RNVideo::enablePip() {
  inScriptOrder([this] {
    // Unlike most steps, this one moves on to the main queue after its turn in script order.
    DispatchQueue::main()->async([module = self()] {
      if (auto held = module->video()) held->enablePip(true);
    });
  });
}

void RNVideo::requestPip(bool enabled, PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("requestPip");
  inScriptOrder([this, enabled, resolve = std::move(resolve), reject = std::move(reject)] {
    auto held = video();
    // Rejects both when no player is held and when the player declines; on success it resolves
    // with the requested flag.
    if (held && held->requestPip(enabled)) {
      resolve(enabled);
      return;
    }
    NSLog("Player not yet loaded when calling requestPip");
    reject("TODO", "Player not yet loaded when calling requestPip");
  });
}

void RNVideo::seekTo(double position) {
  NSLog(withNumber("seekTo position = %f", position));
  if (!isFiniteOrRefused(position, "seekTo")) return;
  inScriptOrder([this, position] {
    if (auto held = video()) held->seekTo(position);
  });
}

void RNVideo::setAudioTrack(std::string language, std::string trackType) {
  NSLog("setAudioTrack \ttrackName = " + language);
  inScriptOrder([this, language = std::move(language), trackType = std::move(trackType)] {
    if (auto held = video()) held->setAudioTrack(language, trackType);
  });
}

void RNVideo::setAirPlayEnabled(bool enabled) {
  NSLog("setAirPlayEnabled");
  inScriptOrder([this, enabled] {
    DispatchQueue::main()->async([module = self(), enabled] {
      if (auto held = module->video()) held->setAirPlayEnabled(enabled);
    });
  });
}

void RNVideo::setTextTrack(std::optional<std::string> language, std::string trackType) {
  NSLog("setTextTrack \ttrackName = " + language.value_or("OFF"));
  inScriptOrder([this, language = std::move(language), trackType = std::move(trackType)] {
    if (auto held = video()) held->setTextTrack(language, trackType);
  });
}

void RNVideo::setVolume(double volume) {
  NSLog(withNumber("setVolume = %f", volume));
  if (!isFiniteOrRefused(volume, "setVolume")) return;
  inScriptOrder([this, volume] {
    DispatchQueue::main()->async([module = self(), volume] {
      if (auto held = module->video()) held->setVolume(volume);
    });
  });
}

void RNVideo::stop(PromiseResolver resolve, PromiseRejecter) {
  inScriptOrder([this, resolve = std::move(resolve)] {
    if (auto held = video()) held->stop();
    // Resolves null whether or not a player is held; the rejecter is never used.
    resolve(nullptr);
  });
}

void RNVideo::zoomIn(PromiseResolver resolve, PromiseRejecter) {
  inScriptOrder([this, resolve = std::move(resolve)] {
    if (auto held = video()) held->zoomIn();
    // Resolves true even when no player is held; zoomOut does the same.
    resolve(true);
  });
}

void RNVideo::zoomOut(PromiseResolver resolve, PromiseRejecter) {
  inScriptOrder([this, resolve = std::move(resolve)] {
    if (auto held = video()) held->zoomOut();
    resolve(true);
  });
}

void RNVideo::getCurrentPosition(PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("getCurrentPosition");
  inScriptOrder([this, resolve = std::move(resolve), reject = std::move(reject)] {
    auto held = video();
    answer(held ? held->getCurrentPosition() : std::nullopt, resolve, reject,
           "Player not yet initialized, cannot get current position");
  });
}

void RNVideo::getDuration(PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("getDuration");
  inScriptOrder([this, resolve = std::move(resolve), reject = std::move(reject)] {
    auto held = video();
    answer(held ? held->getDuration() : std::nullopt, resolve, reject,
           "Player not yet initialized, cannot get duration");
  });
}

void RNVideo::isLiveStream(PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("isLiveStream");
  inScriptOrder([this, resolve = std::move(resolve), reject = std::move(reject)] {
    auto held = video();
    // An unknown live state, like a missing player, rejects instead of resolving false.
    answer(held ? held->isLiveStream() : std::nullopt, resolve, reject,
           "Player not yet initialized, cannot return is live stream");
  });
}

void RNVideo::getAudioCodec(PromiseResolver resolve, PromiseRejecter) {
  inScriptOrder([this, resolve = std::move(resolve)] {
    auto held = video();
    // Both a missing player and a missing codec resolve "UNKNOWN" instead of rejecting.
    resolve(held ? held->getAudioCodec().value_or("UNKNOWN") : "UNKNOWN");
  });
}

void RNVideo::getVideoCodec(PromiseResolver resolve, PromiseRejecter) {
  inScriptOrder([this, resolve = std::move(resolve)] {
    auto held = video();
    resolve(held ? held->getVideoCodec().value_or("UNKNOWN") : "UNKNOWN");
  });
}

void RNVideo::setLicense(std::string requestId, std::string license) {
  inScriptOrder([this, requestId = std::move(requestId), license = std::move(license)] {
    if (auto held = video()) held->setLicense(requestId, license);
  });
}

void RNVideo::dispose() {
  // Going through changePlayerOnMain orders dispose with playerInitialize, so steps after it wait
  // until the player is cleared. CommandCenter is torn down first, and every later call is a no-op
  // until playerInitialize runs again.
  changePlayerOnMain([](RNVideo& module) {
    CommandCenter::teardown();
    std::shared_ptr<Video> held;
    {
      std::lock_guard lock(module._videoMutex);
      held = std::exchange(module._video, nullptr);
    }
    if (held) held->dispose();
  });
}

}  // namespace media_bridge
