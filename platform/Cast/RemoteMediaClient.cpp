/*
 * Sends media commands over the session's media namespace and keeps the receiver's latest media
 * status. Every command passes through sendCommand, which adds the current mediaSessionId and
 * refuses all but GET_STATUS until a status exists. Incoming messages come through
 * handleMediaMessage and are parsed by MediaStatusReader. updateStatus then stores the result and
 * tells each listener still alive. approximateStreamPosition, and through it relative seeks,
 * extrapolate from that stored status.
 */
#include "platform/Cast/RemoteMediaClient.h"

#include <algorithm>
#include <chrono>

#include "platform/Cast/CastError.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastSession.h"
#include "platform/Cast/MediaStatusReader.h"

namespace platform {

void RemoteMediaClient::addListener(const std::weak_ptr<RemoteMediaClientListener>& listener) {
  listeners_.push_back(listener);
}

void RemoteMediaClient::removeListener(const std::shared_ptr<RemoteMediaClientListener>& listener) {
  // Drops the given listener and also prunes any entry whose listener no longer exists.
  std::erase_if(listeners_, [&](const auto& each) {
    auto held = each.lock();
    return !held || held == listener;
  });
}

double RemoteMediaClient::approximateStreamPosition() const {
  if (!mediaStatus_) return 0;
  double position = mediaStatus_->streamPosition;
  if (mediaStatus_->playerState == MediaPlayerState::playing) {
    // Example: a reported position of 10 s, received 3 s ago at rate 1.5, gives 10 + 4.5 = 14.5. A
    // negative elapsed time counts as zero.
    auto elapsed = std::chrono::duration<double>(Clock::shared()->now() - mediaStatus_->receivedAt).count();
    position += std::max(0.0, elapsed) * mediaStatus_->playbackRate;
  }
  // Caps the position at the duration: with a duration of 12, the 14.5 above becomes 12. A live
  // stream's infinite duration leaves it as it is.
  if (mediaStatus_->mediaInformation) position = std::min(position, mediaStatus_->mediaInformation->streamDuration);
  return position;
}

CastRequestPtr RemoteMediaClient::play() { return sendCommand("PLAY", {}); }

CastRequestPtr RemoteMediaClient::pause() { return sendCommand("PAUSE", {}); }

CastRequestPtr RemoteMediaClient::queueNextItem() { return sendCommand("QUEUE_NEXT", {}); }

CastRequestPtr RemoteMediaClient::seekWithOptions(const MediaSeekOptions& options) {
  // Example: a relative seek with interval -5 from an approximate position of 14.5 sends
  // currentTime 9.5.
  double target = options.relative ? approximateStreamPosition() + options.interval : options.interval;
  return sendCommand("SEEK", Dictionary{{"currentTime", target}});
}

CastRequestPtr RemoteMediaClient::setStreamVolume(float volume) {
  return sendCommand("SET_VOLUME", Dictionary{{"volume", Dictionary{{"level", static_cast<double>(volume)}}}});
}

CastRequestPtr RemoteMediaClient::requestStatus() { return sendCommand("GET_STATUS", {}); }

CastRequestPtr RemoteMediaClient::sendCommand(const std::string& type, Dictionary fields) {
  auto session = session_.lock();
  // Once the session is gone, each command returns a null request.
  if (!session) return nullptr;
  Dictionary payload{{"type", type}};
  if (mediaStatus_) payload.set("mediaSessionId", mediaStatus_->mediaSessionID);
  // Caller fields are set after type and mediaSessionId, so a caller field with one of those keys
  // replaces it.
  for (const auto& [key, value] : fields) payload.set(key, value);
  // Only GET_STATUS may be sent before any status has arrived; every other command gets a request
  // the session marks as failed.
  if (type != "GET_STATUS" && !mediaStatus_) {
    return session->failedRequest(CastError::make(CastErrorCode::invalidState, "No media is loaded on the receiver"));
  }
  return session->sendApplicationRequest(CastNamespace::kMedia, std::move(payload));
}

void RemoteMediaClient::handleMediaMessage(const Dictionary& payload) {
  const Value* type = payload.find("type");
  // Messages of any other type are ignored.
  if (!type || !type->isString() || type->asString() != "MEDIA_STATUS") return;
  const Value* entries = payload.find("status");
  if (!entries || !entries->isArray()) return;
  // An empty status array clears the stored status, and listeners are told with a null status.
  if (entries->asArray().empty()) {
    updateStatus(nullptr);
    return;
  }
  // Only the first entry is read; any further entries are ignored.
  const Value& first = entries->asArray().front();
  if (!first.isDictionary()) return;
  auto status = MediaStatusReader::read(first.asDictionary(), Clock::shared()->now());
  if (!status) return;
  // Receivers send "media" only when it changes: a status without it keeps what this media session
  // already said.
  if (!status->mediaInformation && mediaStatus_ && mediaStatus_->mediaSessionID == status->mediaSessionID) {
    status->mediaInformation = mediaStatus_->mediaInformation;
  }
  updateStatus(std::make_shared<const MediaStatus>(std::move(*status)));
}

void RemoteMediaClient::updateStatus(MediaStatusPtr status) {
  mediaStatus_ = status;
  // shared_from_this requires that this client is owned by a shared_ptr.
  auto self = shared_from_this();
  // Iterates over a copy, so a listener may add or remove listeners while being told.
  auto listeners = listeners_;
  for (const auto& each : listeners) {
    if (auto listener = each.lock()) listener->didUpdateMediaStatus(self, status);
  }
}

}  // namespace platform
