/*
 * Runs a receiver session on the main thread. start opens the device connection, connected sends
 * LAUNCH and arms a time-out, and a RECEIVER_STATUS naming the application moves the session to
 * connected, joins its transport and makes the media client. Incoming messages are routed by
 * namespace: receiver and media answers settle pending requests by requestId, and other namespaces
 * go to the matching channel; media and channel messages are taken only from the application's
 * transport. A request stays in pending_ until it is answered, times out after kRequestTimeout, or
 * is aborted when the session leaves. leave makes connectionLost and finish tell the observer only
 * once.
 */
#include "platform/Cast/CastSession.h"

#include <algorithm>
#include <cmath>

#include "platform/Cast/CastChannel.h"
#include "platform/Cast/CastDeviceConnection.h"
#include "platform/Cast/CastError.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/RemoteMediaClient.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/Log.h"

namespace platform {
namespace {

// Answers 0 when requestId is missing, not a number, not finite, or at or above the bound in
// magnitude. Request IDs start at 1, so 0 never matches a pending request. For example 12.0 gives
// 12, and 3.7 is truncated to 3.
int64_t requestIdOf(const Dictionary& payload) {
  const Value* value = payload.find("requestId");
  if (!value || !value->isNumber()) return 0;
  double number = value->asDouble();
  return std::isfinite(number) && std::fabs(number) < 9007199254740992.0 ? static_cast<int64_t>(number) : 0;
}

// The error of a receiver's failure answer, or none for an answer that is not a failure.
ErrorPtr failureOf(const std::string& type, const Dictionary& payload) {
  // Never destroyed: a connection's queue may still read answers while the process exits.
  static const auto* codes = new std::map<std::string, CastErrorCode>{
      {"INVALID_REQUEST", CastErrorCode::invalidRequest},
      {"LOAD_FAILED", CastErrorCode::mediaLoadFailed},
      {"LOAD_CANCELLED", CastErrorCode::mediaLoadCancelled},
      {"INVALID_PLAYER_STATE", CastErrorCode::invalidPlayerState},
      {"LAUNCH_ERROR", CastErrorCode::applicationLaunchRefused},
  };
  // A type not in the table, RECEIVER_STATUS for one, gives no error, so settleRequest completes
  // the request instead of failing it.
  auto code = codes->find(type);
  if (code == codes->end()) return nullptr;
  // With no reason the message is only the type, e.g. "The receiver answered LOAD_FAILED"; a
  // reason X adds ": X".
  std::string reason = stringField(payload, "reason").value_or("");
  return CastError::make(code->second, "The receiver answered " + type + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

// Only stores its arguments; nothing connects until start.
CastSession::CastSession(CastDevicePtr device, std::string applicationID, std::weak_ptr<CastSessionObserver> observer)
    : device_(std::move(device)), applicationID_(std::move(applicationID)), observer_(std::move(observer)) {}

// Closes the connection even when the session never ended; the connection's callbacks hold the
// session only weakly, so they find nothing after this.
CastSession::~CastSession() {
  if (connection_) connection_->close();
}

void CastSession::addChannel(const std::shared_ptr<CastChannel>& channel) {
  // Null and already-listed channels are ignored, so each channel is listed once; the channel's
  // session_ is pointed back here.
  if (!channel || std::find(channels_.begin(), channels_.end(), channel) != channels_.end()) return;
  channels_.push_back(channel);
  channel->session_ = weak_from_this();
}

void CastSession::removeChannel(const std::shared_ptr<CastChannel>& channel) {
  auto found = std::find(channels_.begin(), channels_.end(), channel);
  if (found == channels_.end()) return;
  channels_.erase(found);
  // Clears the back-reference only if it still points here, so a channel since added to another
  // session keeps that one.
  if (channel->session_.lock().get() == this) channel->session_.reset();
}

// Addressed to the platform receiver, not the application; when not connected the request fails on
// a later main-queue turn.
CastRequestPtr CastSession::setDeviceVolume(float volume) {
  return sendRequest(CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
                     Dictionary{{"type", "SET_VOLUME"}, {"volume", Dictionary{{"level", static_cast<double>(volume)}}}});
}

// Sends only muted, leaving the level as it is.
CastRequestPtr CastSession::setDeviceMuted(bool muted) {
  return sendRequest(CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
                     Dictionary{{"type", "SET_VOLUME"}, {"volume", Dictionary{{"muted", muted}}}});
}

// Only an idle session starts; a second call, or one after end, does nothing.
void CastSession::start() {
  if (state_ != State::idle) return;
  state_ = State::connecting;
  connection_ = std::make_shared<CastDeviceConnection>(device_->receiver());
  // The callbacks capture only a weak reference and do nothing once the session is gone.
  std::weak_ptr<CastSession> weak = weak_from_this();
  connection_->open(
      [weak](ErrorPtr error) {
        if (auto self = weak.lock()) self->connected(error);
      },
      [weak](const CastWireMessage& message) {
        if (auto self = weak.lock()) self->received(message);
      },
      [weak](ErrorPtr error) {
        if (auto self = weak.lock()) self->connectionLost(error);
      });
}

void CastSession::connected(const ErrorPtr& error) {
  // An open result that arrives after end or a time-out is ignored. An open failure goes to
  // connectionLost, which reports sessionFailedToStart because the state is still connecting.
  if (state_ != State::connecting) return;
  if (error) {
    connectionLost(error);
    return;
  }
  // The LAUNCH ID is remembered so that a LAUNCH_ERROR, or the time-out, can be tied to this
  // launch.
  launchRequestID_ = nextRequestID_++;
  connection_->sendJSON(CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
                        Dictionary{{"type", "LAUNCH"}, {"appId", applicationID_}, {"requestId", launchRequestID_}});
  std::weak_ptr<CastSession> weak = weak_from_this();
  auto launch = launchRequestID_;
  // Fails the start only if the session is still connecting on this same launch; a status that
  // made it connected, or an earlier end, turns the time-out into a no-op.
  DispatchQueue::main()->asyncAfter(kRequestTimeout, [weak, launch] {
    auto self = weak.lock();
    if (!self || self->state_ != State::connecting || self->launchRequestID_ != launch) return;
    self->connectionLost(CastError::make(CastErrorCode::timeout, "The receiver did not launch the application in time"));
  });
}

void CastSession::received(const CastWireMessage& message) {
  const std::string& space = message.namespaceName;
  // Until a transport is known, no message counts as coming from the application, so media and
  // channel messages are dropped below.
  bool fromApplication = !transportID_.empty() && message.sourceId == transportID_;
  if (space == CastNamespace::kConnection) {
    auto payload = CastDeviceConnection::jsonPayload(message);
    // Only a CLOSE from the application's transport ends the session (normally); a CLOSE from any
    // other source is ignored.
    if (payload && stringField(*payload, "type").value_or("") == "CLOSE" && fromApplication) finish();
    return;
  }
  if (space == CastNamespace::kReceiver) {
    auto payload = CastDeviceConnection::jsonPayload(message);
    if (!payload) return;
    std::string type = stringField(*payload, "type").value_or("");
    int64_t requestId = requestIdOf(*payload);
    // A refused launch fails the start with the receiver's error. The launch was never put in
    // pending_, so it is not settled as a request.
    if (type == "LAUNCH_ERROR" && state_ == State::connecting && requestId == launchRequestID_) {
      connectionLost(failureOf(type, *payload));
      return;
    }
    // Status is applied before the request is settled, so a delegate told that a volume request
    // completed already sees the new volume.
    if (type == "RECEIVER_STATUS") {
      const Value* status = payload->find("status");
      if (status && status->isDictionary()) receiverStatus(status->asDictionary());
    }
    settleRequest(*payload, type);
    return;
  }
  // Every namespace from here on must come from the application's transport.
  if (!fromApplication) {
    NSLog("Cast: dropped a message on " + space + " from " + message.sourceId + ", not the receiver application");
    return;
  }
  if (space == CastNamespace::kMedia) {
    auto payload = CastDeviceConnection::jsonPayload(message);
    if (!payload) return;
    // The media client takes the status before the request is settled, in the same order as
    // receiver status.
    if (remoteMediaClient_) remoteMediaClient_->handleMediaMessage(*payload);
    settleRequest(*payload, stringField(*payload, "type").value_or(""));
    return;
  }
  // The first channel with this namespace gets the message; addChannel stops only the same channel
  // being added twice, not two channels sharing a namespace.
  auto channel = std::find_if(channels_.begin(), channels_.end(),
                              [&](const auto& each) { return each->protocolNamespace() == space; });
  if (channel == channels_.end()) {
    NSLog("Cast: dropped a message on the unknown namespace " + space);
    return;
  }
  if (message.payloadType != CastWireMessage::PayloadType::utf8) {
    NSLog("Cast: dropped a binary message on " + space);
    return;
  }
  // The copied pointer keeps the channel alive if its handler removes it from channels_, which
  // would otherwise destroy it mid-call.
  auto keep = *channel;
  keep->didReceiveTextMessage(message.payload);
}

void CastSession::receiverStatus(const Dictionary& status) {
  // A missing level or muted keeps the current value, and the observer is told only when either
  // one changes. For example, at 1 and unmuted, a status with level 0.5 and no muted reports 0.5
  // and false.
  if (const Value* volume = status.find("volume"); volume && volume->isDictionary()) {
    const Dictionary& fields = volume->asDictionary();
    const Value* level = fields.find("level");
    float newVolume = level && level->isNumber() ? static_cast<float>(level->asDouble()) : deviceVolume_;
    bool newMuted = boolField(fields, "muted").value_or(deviceMuted_);
    // Traits are set again on every status that carries volume, whether or not the level or mute
    // changed.
    traits_ = CastSessionTraits{stringField(fields, "controlType").value_or("") == "fixed"};
    if (newVolume != deviceVolume_ || newMuted != deviceMuted_) {
      deviceVolume_ = newVolume;
      deviceMuted_ = newMuted;
      if (auto watcher = observer()) watcher->sessionDeviceVolumeChanged(shared_from_this(), deviceVolume_, deviceMuted_);
    }
  }
  const Dictionary* application = nullptr;
  if (const Value* applications = status.find("applications"); applications && applications->isArray()) {
    // Only the first application entry with this session's appId counts.
    for (const auto& each : applications->asArray()) {
      if (each.isDictionary() && stringField(each.asDictionary(), "appId").value_or("") == applicationID_) {
        application = &each.asDictionary();
        break;
      }
    }
  }
  // While connecting, a status that lacks the application changes nothing; the launch waits for a
  // later status or the time-out.
  if (state_ == State::connecting && application) {
    sessionID_ = stringField(*application, "sessionId").value_or("");
    transportID_ = stringField(*application, "transportId").value_or("");
    if (transportID_.empty()) {
      connectionLost(CastError::make(CastErrorCode::invalidResponse, "The receiver named no transport for the application"));
      return;
    }
    state_ = State::connected;
    // connectTo comes before the media client's first request, which is addressed to this
    // transport.
    connection_->connectTo(transportID_);
    remoteMediaClient_ = std::make_shared<RemoteMediaClient>(weak_from_this());
    remoteMediaClient_->requestStatus();
    if (auto watcher = observer()) watcher->sessionStarted(shared_from_this());
  } else if (state_ == State::connected && (!application || stringField(*application, "sessionId").value_or("") != sessionID_)) {
    finish();
  }
}

void CastSession::settleRequest(const Dictionary& payload, const std::string& type) {
  // Answers with no requestId, or one not pending (such as the untracked STOP that end sends),
  // settle nothing.
  int64_t requestId = requestIdOf(payload);
  auto entry = pending_.find(requestId);
  if (requestId == 0 || entry == pending_.end()) return;
  auto request = entry->second;
  // Erased before the delegate is told, so the time-out, or a delegate that sends again, cannot
  // settle this request a second time.
  pending_.erase(entry);
  if (auto error = failureOf(type, payload)) {
    request->fail(error);
  } else {
    request->complete();
  }
}

std::optional<CastSession::State> CastSession::leave() {
  // Idle and ended answer none, so a session that never started is never reported as failed or
  // ended. The state is set to ended before any notice, so callbacks arriving during a notice find
  // the session over.
  auto previous = state_;
  if (previous == State::ended || previous == State::idle) return std::nullopt;
  state_ = State::ended;
  if (connection_) connection_->close();
  return previous;
}

void CastSession::connectionLost(const ErrorPtr& error) {
  auto previous = leave();
  if (!previous) return;
  // Kept so the session outlives an observer that drops its last reference during the notice.
  auto self = shared_from_this();
  if (auto watcher = observer()) {
    // A loss while connecting is a failed start. Once connected it is reported as a suspension for
    // a network error, though the session has still ended for good.
    if (previous == State::connecting) {
      watcher->sessionFailedToStart(self, error);
    } else {
      watcher->sessionSuspended(self, CastConnectionSuspendReason::networkError);
    }
  }
  // Pending requests are aborted, each as cancelled, only after the observer has been told.
  abortPending();
}

void CastSession::end() {
  // STOP is sent only when connected; a session that is still connecting just ends, reporting a
  // cancelled start. The STOP takes an ID but is not tracked, so nothing waits for its answer.
  if (state_ == State::connected) {
    connection_->sendJSON(CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
                          Dictionary{{"type", "STOP"}, {"sessionId", sessionID_.value_or("")}, {"requestId", nextRequestID_++}});
  }
  finish();
}

void CastSession::finish() {
  auto previous = leave();
  if (!previous) return;
  auto self = shared_from_this();
  if (auto watcher = observer()) {
    if (previous == State::connecting) {
      watcher->sessionFailedToStart(self, CastError::make(CastErrorCode::cancelled, "The session start was cancelled"));
    } else {
      watcher->sessionEnded(self, nullptr);
    }
  }
  abortPending();
}

void CastSession::abortPending() {
  // Moved out first, so a delegate reacting to an abort cannot change the map while it is walked;
  // clear leaves pending_ empty for certain.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, request] : pending) request->abort(CastRequestAbortReason::cancelled);
}

CastRequestPtr CastSession::sendRequest(const std::string& namespaceName, const std::string& destination,
                                        Dictionary payload) {
  // When not connected, the caller gets a request that fails later rather than null, so it can
  // still set a delegate.
  if (state_ != State::connected) {
    return failedRequest(CastError::make(CastErrorCode::deviceNotConnected, "The session is not connected"));
  }
  int64_t requestId = nextRequestID_++;
  payload.set("requestId", requestId);
  auto sent = connection_->sendJSON(namespaceName, destination, payload);
  // A failed send is never tracked: it fails asynchronously, like the not-connected case, under a
  // fresh ID from failedRequest.
  if (!sent) return failedRequest(sent.error());
  auto request = std::make_shared<CastRequest>(requestId);
  pending_[requestId] = request;
  std::weak_ptr<CastSession> weak = weak_from_this();
  std::weak_ptr<CastRequest> weakRequest = request;
  // Holds both the session and the request weakly and checks that the entry is still this request.
  // A request already answered or aborted, or a session that is gone, makes the time-out do
  // nothing.
  DispatchQueue::main()->asyncAfter(kRequestTimeout, [weak, weakRequest, requestId] {
    auto self = weak.lock();
    auto request = weakRequest.lock();
    if (!self || !request) return;
    auto entry = self->pending_.find(requestId);
    if (entry == self->pending_.end() || entry->second != request) return;
    self->pending_.erase(entry);
    request->fail(CastError::make(CastErrorCode::timeout, "The receiver did not answer in time"));
  });
  return request;
}

CastRequestPtr CastSession::sendApplicationRequest(const std::string& namespaceName, Dictionary payload) {
  // A connected session always has a transport, because receiverStatus refuses an empty one, and
  // otherwise sendRequest fails the request.
  return sendRequest(namespaceName, transportID_, std::move(payload));
}

CastRequestPtr CastSession::failedRequest(const ErrorPtr& error) {
  // Takes a real ID of its own and is never put in pending_, so no answer or time-out touches it.
  auto request = std::make_shared<CastRequest>(nextRequestID_++);
  // Failed after the caller had the chance to set its delegate.
  DispatchQueue::main()->async([request, error] { request->fail(error); });
  return request;
}

Result<void> CastSession::sendApplicationText(const std::string& namespaceName, const std::string& text) {
  // Text is not tracked as a request: the caller learns only what sendText returns.
  if (state_ != State::connected) {
    return CastError::make(CastErrorCode::channelNotConnected, "The session is not connected");
  }
  return connection_->sendText(namespaceName, transportID_, text);
}

}  // namespace platform
