/*
 * Script module that bridges the casting library and the script layer. It exports commands that
 * run on the main queue, sends session, discovery, cast state and media notices as script events,
 * and keeps the attached session, its media client and the custom message channel. configure must
 * run first, because it sets up the shared cast context and registers the module as a listener.
 * Each command's request is held in two maps, keyed by the request, until the library reports
 * completion, failure or abort; detaching a session rejects whatever is still pending. While media
 * plays, a one-second timer sends the playhead position.
 */
#include "cast_bridge/RNCastSender.h"

#include "cast_bridge/CastMessagingChannel.h"
#include "cast_bridge/RNCaptionAppearance.h"
#include "cast_bridge/RNCastCustomMessageNamespace.h"
#include "cast_bridge/RNCastDeviceAdapter.h"
#include "cast_bridge/RNCastErrorAdapter.h"
#include "cast_bridge/RNCastMediaStatusAdapter.h"
#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "cast_bridge/RNCastSenderConnectionStateAdapter.h"
#include "cast_bridge/RNCastSenderError.h"
#include "cast_bridge/RNCastSenderErrorReason.h"
#include "cast_bridge/RNCastSenderEvent.h"
#include "platform/Cast/CastError.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace cast_bridge {

using namespace platform;

SCRIPT_REGISTER_MODULE(RNCastSender);

namespace {

// The reason given to every promise that is still pending when a session is detached.
constexpr char kDetachedMessage[] = "The cast session ended before the request completed";

// The casting library's notices reach these events through the listener methods below.
const ScriptEventTable<>& eventTable() {
  using E = RNCastSenderEvent;
  // Allocated once and never freed; supportedEventNames returns exactly these names.
  static const auto* table = new ScriptEventTable<>{
      {E::kAvailableDevicesChanged}, {E::kCastStateChanged},  {E::kCustomMessageReceived},
      {E::kDeviceVolumeChanged},     {E::kMediaStatusUpdated}, {E::kPlayheadPositionUpdated},
      {E::kSessionStarting},         {E::kSessionStarted},    {E::kSessionStartFailed},
      {E::kSessionResuming},         {E::kSessionResumed},    {E::kSessionResumeFailed},
      {E::kSessionSuspended},        {E::kSessionEnding},     {E::kSessionEnded},
  };
  return *table;
}

// Builds a session event body: sessionID when known, then any keys the caller adds, then the
// receiver model and protocol version when known. A null session gives only the caller's keys.
Dictionary sessionBody(const CastSessionPtr& session, const std::function<void(Dictionary&)>& extra = nullptr) {
  Dictionary body;
  if (auto id = session ? session->sessionID() : std::nullopt) body.set("sessionID", *id);
  if (extra) extra(body);
  if (auto model = session ? session->device()->modelName() : std::nullopt) body.set("receiverModel", *model);
  if (auto version = session ? session->device()->deviceVersion() : std::nullopt) {
    body.set("receiverCastProtocolVersion", *version);
  }
  return body;
}

}  // namespace

// Each exported name has one colon per argument, so names ending in resolver: or rejecter: belong
// to methods that settle a promise.
std::vector<ScriptMethodDescriptor> RNCastSender::scriptMethods() {
  return {
      exportScriptMethod("configure", &RNCastSender::configure),
      exportScriptMethod("setApplicationID:", &RNCastSender::setApplicationID),
      exportScriptMethod("startSession:resolver:rejecter:", &RNCastSender::startSession),
      exportScriptMethod("endSession:rejecter:", &RNCastSender::endSession),
      exportScriptMethod("pause:rejecter:", &RNCastSender::pause),
      exportScriptMethod("queueNext:rejecter:", &RNCastSender::queueNext),
      exportScriptMethod("resume:rejecter:", &RNCastSender::resume),
      exportScriptMethod("seek:resolver:rejecter:", &RNCastSender::seek),
      exportScriptMethod("setDeviceMute:resolver:rejecter:", &RNCastSender::setDeviceMute),
      exportScriptMethod("setDeviceVolume:resolver:rejecter:", &RNCastSender::setDeviceVolume),
      exportScriptMethod("setStreamVolume:resolver:rejecter:", &RNCastSender::setStreamVolume),
      exportScriptMethod("sendCustomMessage:resolver:rejecter:", &RNCastSender::sendCustomMessage),
      exportScriptMethod("getTextCueStyle:rejecter:", &RNCastSender::getTextCueStyle),
      exportScriptMethod("setCredentials:", &RNCastSender::setCredentials),
  };
}

// Removes the notification observer and stops the position timer so neither calls back after the
// module is destroyed.
RNCastSender::~RNCastSender() {
  if (_castStateObserver) NotificationCenter::defaultCenter()->removeObserver(_castStateObserver);
  if (_positionTimer) _positionTimer->invalidate();
}

std::vector<std::string> RNCastSender::supportedEventNames() const { return eventTable().names(); }

std::shared_ptr<RNCastSender> RNCastSender::strongSelf() {
  return std::static_pointer_cast<RNCastSender>(shared_from_this());
}

// Work is queued with only a weak reference, so a queued block neither keeps the module alive nor
// runs once it is gone.
void RNCastSender::onMain(std::function<void(RNCastSender&)> work) {
  asyncOnMainIfAlive(std::weak_ptr<RNCastSender>(strongSelf()), std::move(work));
}

// Set-up.

void RNCastSender::configure() {
  // A second call only logs; it creates no second channel, listener or discovery run.
  if (_configured) {
    NSLog("RNCastSender: configure was called again; the first set-up stays");
    return;
  }
  _configured = true;
  // Made here and handed to the main queue, where every later use of it happens.
  auto channel = std::make_shared<CastMessagingChannel>(strongSelf(), RNCastCustomMessageNamespace::kValue);
  onMain([channel](RNCastSender& self) { self.setUp(channel); });
}

void RNCastSender::setUp(std::shared_ptr<CastMessagingChannel> channel) {
  // Stored before the cast context exists, so a session attached later can add the channel.
  _customMessageChannel = std::move(channel);
  auto applicationIDs = RNCastReceiverApplicationID::all();
  // The criteria start from the first id; where the library supports several ids, all five are
  // registered instead.
  DiscoveryCriteria criteria(applicationIDs.front());
  if (DiscoveryCriteria::respondsToInitWithApplicationIDs()) criteria.initWithApplicationIDs(applicationIDs);
  // Must come before sharedInstance. If no instance exists afterwards, setup stops with no
  // observer or listeners, and later commands find no context.
  CastContext::setSharedInstanceWithOptions(CastOptions(criteria));
  _castContext = CastContext::sharedInstance();
  if (!_castContext) return;
  std::weak_ptr<RNCastSender> weak = strongSelf();
  // The block holds the module weakly and sends the cast state whenever the context posts a state
  // change.
  _castStateObserver = NotificationCenter::defaultCenter()->addObserver(
      kCastStateDidChangeNotification, _castContext, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->emitCastState();
      });
  // The listeners are added before discovery starts, so the first device list update reaches this
  // module.
  _castContext->discoveryManager()->addListener(weak);
  _castContext->sessionManager()->addListener(weak);
  _castContext->discoveryManager()->startDiscovery();
}

void RNCastSender::setApplicationID(std::string applicationID) {
  onMain([applicationID = std::move(applicationID)](RNCastSender& self) {
    // Without a context, for example before setup has run, the id is dropped without any error.
    if (!self._castContext) return;
    self._castContext->sessionManager()->setDefaultSessionOptions(
        Dictionary{{kCastSessionOptionReceiverApplicationID, applicationID}}, CastDeviceCategory::cast);
  });
}

void RNCastSender::startSession(std::string deviceID, PromiseResolver resolve, PromiseRejecter reject) {
  onMain([deviceID = std::move(deviceID), resolve, reject](RNCastSender& self) {
    auto context = self._castContext;
    // The promise resolves once the library accepts the start, not when the session is up; the
    // outcome arrives later as session events.
    auto device = context ? context->discoveryManager()->deviceWithUniqueID(deviceID) : nullptr;
    if (device && context->sessionManager()->startSessionWithDevice(device)) {
      resolve(nullptr);
    } else {
      // An unknown device id and a refused start both reject with the same code and reason.
      reject(RNCastSenderError::kFailedToStartSession, RNCastSenderErrorReason::kUnknownProblem);
    }
  });
}

void RNCastSender::endSession(PromiseResolver resolve, PromiseRejecter) {
  onMain([resolve](RNCastSender& self) {
    // Resolves even when no session is connected, so ending twice is not an error.
    if (self._castContext && self._castContext->sessionManager()->hasConnectedSession()) {
      self._castContext->sessionManager()->endSession();
    }
    resolve(nullptr);
  });
}

// Commands.

void RNCastSender::track(const CastRequestPtr& request, const char* code, PromiseResolver resolve, PromiseRejecter reject,
                         const char* missingCode, const char* missingReason) {
  // A command that produced no request rejects at once with the caller's missing-request code and
  // reason.
  if (!request) {
    reject(missingCode, missingReason);
    return;
  }
  // The same request keys both maps, so whichever notice comes first removes it from both;
  // insert_or_assign replaces the promise of a request that is already tracked.
  _requestToResolverMap.insert_or_assign(request, resolve);
  _requestToRejecterMap.insert_or_assign(request, std::make_pair(reject, std::string(code)));
  // The request reports back to this module through the request notice methods below.
  request->setDelegate(std::weak_ptr<CastRequestDelegate>(strongSelf()));
}

void RNCastSender::mediaCommand(const char* code, PromiseResolver resolve, PromiseRejecter reject,
                                std::function<CastRequestPtr(RemoteMediaClient&)> issue) {
  onMain([code, resolve, reject, issue = std::move(issue)](RNCastSender& self) {
    // Without a media client, meaning no attached session or a session without one, the command
    // rejects before calling the library.
    if (!self._remoteMediaClient) {
      reject(RNCastSenderError::kNoRemoteMediaClient, RNCastSenderErrorReason::kNoRemoteMediaClient);
      return;
    }
    self.track(issue(*self._remoteMediaClient), code, resolve, reject, RNCastSenderError::kNoRemoteMediaClient,
               RNCastSenderErrorReason::kNoRemoteMediaClient);
  });
}

void RNCastSender::deviceCommand(PromiseResolver resolve, PromiseRejecter reject,
                                 std::function<CastRequestPtr(CastSession&)> issue) {
  onMain([resolve, reject, issue = std::move(issue)](RNCastSender& self) {
    if (!self._castSession) {
      reject(RNCastSenderError::kNoCastSession, RNCastSenderErrorReason::kNoCastSession);
      return;
    }
    // Every device command, mute included, records this one failure code.
    self.track(issue(*self._castSession), RNCastSenderError::kFailedToSetDeviceVolume, resolve, reject,
               RNCastSenderError::kNoCastSession, RNCastSenderErrorReason::kNoCastSession);
  });
}

void RNCastSender::pause(PromiseResolver resolve, PromiseRejecter reject) {
  mediaCommand(RNCastSenderError::kFailedToPause, resolve, reject, [](RemoteMediaClient& client) { return client.pause(); });
}

void RNCastSender::queueNext(PromiseResolver resolve, PromiseRejecter reject) {
  mediaCommand(RNCastSenderError::kFailedToQueueNext, resolve, reject,
               [](RemoteMediaClient& client) { return client.queueNextItem(); });
}

void RNCastSender::resume(PromiseResolver resolve, PromiseRejecter reject) {
  mediaCommand(RNCastSenderError::kFailedToResume, resolve, reject, [](RemoteMediaClient& client) { return client.play(); });
}

void RNCastSender::seek(double assetPosition, PromiseResolver resolve, PromiseRejecter reject) {
  mediaCommand(RNCastSenderError::kFailedToSeek, resolve, reject, [assetPosition](RemoteMediaClient& client) {
    MediaSeekOptions options;
    // assetPosition goes into the seek interval with no conversion.
    options.interval = assetPosition;
    return client.seekWithOptions(options);
  });
}

void RNCastSender::setStreamVolume(double volume, PromiseResolver resolve, PromiseRejecter reject) {
  mediaCommand(RNCastSenderError::kFailedToSetStreamVolume, resolve, reject,
               [volume](RemoteMediaClient& client) { return client.setStreamVolume(static_cast<float>(volume)); });
}

void RNCastSender::setDeviceMute(bool isMuted, PromiseResolver resolve, PromiseRejecter reject) {
  deviceCommand(resolve, reject, [isMuted](CastSession& session) { return session.setDeviceMuted(isMuted); });
}

void RNCastSender::setDeviceVolume(double volume, PromiseResolver resolve, PromiseRejecter reject) {
  deviceCommand(resolve, reject,
                [volume](CastSession& session) { return session.setDeviceVolume(static_cast<float>(volume)); });
}

void RNCastSender::sendCustomMessage(std::string message, PromiseResolver resolve, PromiseRejecter reject) {
  onMain([message = std::move(message), resolve, reject](RNCastSender& self) {
    if (!self._customMessageChannel) {
      reject(RNCastSenderError::kFailedToSendCustomMessage, "The custom message channel is not configured");
      return;
    }
    ErrorPtr error;
    // The send happens at once. A false return with an error rejects with that error's description
    // and the error itself; a false return without one rejects with the generic reason.
    if (self._customMessageChannel->sendTextMessage(message, &error)) {
      resolve(nullptr);
    } else if (error) {
      reject(RNCastSenderError::kFailedToSendCustomMessage, CastError::enumDescription(error->code()), error);
    } else {
      reject(RNCastSenderError::kFailedToSendCustomMessage, RNCastSenderErrorReason::kUnknownProblem);
    }
  });
}

void RNCastSender::getTextCueStyle(PromiseResolver resolve, PromiseRejecter) {
  // Runs on the calling thread rather than the main queue, and reads the settings again each time.
  resolve(RNCaptionAppearance::textCueStyle());
}

void RNCastSender::setCredentials(std::string) {}

// Request notices.

void RNCastSender::requestDidComplete(const CastRequestPtr& request) {
  // Only requests tracked by this module are settled; any others are ignored.
  auto resolver = _requestToResolverMap.find(request);
  if (resolver == _requestToResolverMap.end()) return;
  // The resolver is copied out and both entries erased before it runs, so a command started from
  // the callback finds no stale entry for this request.
  auto resolve = resolver->second;
  _requestToResolverMap.erase(resolver);
  _requestToRejecterMap.erase(request);
  resolve(nullptr);
}

void RNCastSender::requestDidFail(const CastRequestPtr& request, const ErrorPtr& error) {
  auto rejecter = _requestToRejecterMap.find(request);
  if (rejecter == _requestToRejecterMap.end()) return;
  auto [reject, code] = rejecter->second;
  _requestToRejecterMap.erase(rejecter);
  _requestToResolverMap.erase(request);
  // Rejects with the code recorded when the request was tracked, and with the generic reason when
  // no error came with the notice.
  reject(code, error ? error->description() : std::string(RNCastSenderErrorReason::kUnknownProblem), error);
}

void RNCastSender::requestDidAbort(const CastRequestPtr& request, CastRequestAbortReason reason) {
  auto rejecter = _requestToRejecterMap.find(request);
  if (rejecter == _requestToRejecterMap.end()) return;
  auto [reject, code] = rejecter->second;
  _requestToRejecterMap.erase(rejecter);
  _requestToResolverMap.erase(request);
  // The message is the fixed prefix followed by the name of the abort reason.
  reject(code, "The request was aborted: " + CastRequest::abortReasonName(reason));
}

void RNCastSender::rejectPending() {
  // The map is moved out and both maps cleared before any rejecter runs, so a command started from
  // a rejecter is tracked in the empty maps and is not rejected by this loop.
  auto pending = std::move(_requestToRejecterMap);
  _requestToRejecterMap.clear();
  _requestToResolverMap.clear();
  // Each pending promise gets its own failure code with the fixed detach message; its resolver is
  // dropped without being called.
  for (auto& [request, rejecter] : pending) rejecter.first(rejecter.second, kDetachedMessage);
}

// Sessions.

void RNCastSender::attachSession(const CastSessionPtr& session) {
  // Commands use these two pointers; the media client may be null, and media commands then reject.
  _castSession = session;
  _remoteMediaClient = session->remoteMediaClient();
  // The channel is added only if configure has already set it up on the main queue; custom
  // messages need it attached to the session.
  if (_customMessageChannel) session->addChannel(_customMessageChannel);
  if (_remoteMediaClient) _remoteMediaClient->addListener(std::weak_ptr<RemoteMediaClientListener>(strongSelf()));
}

void RNCastSender::detachSession() {
  // The listener and channel are removed while the pointers still refer to them, the pointers are
  // cleared next, and pending promises are rejected last.
  if (_remoteMediaClient) _remoteMediaClient->removeListener(strongSelf());
  if (_customMessageChannel && _castSession) _castSession->removeChannel(_customMessageChannel);
  _remoteMediaClient = nullptr;
  _castSession = nullptr;
  rejectPending();
}

void RNCastSender::sendSessionEvent(const char* name, const CastSessionPtr& session) {
  sendScriptEvent(name, Value(sessionBody(session)));
}

void RNCastSender::sendAttachedSessionEvent(const char* name, const CastSessionPtr& session) {
  // A session replacing another one leaves the earlier one first, listeners and all.
  if (_castSession && _castSession != session) detachSession();
  attachSession(session);
  // The event goes out after attaching, so a command the script sends in reply finds the session
  // and media client.
  sendSessionEvent(name, session);
}

void RNCastSender::willStartSession(SessionManager&, const CastSessionPtr& session) {
  sendSessionEvent(RNCastSenderEvent::kSessionStarting, session);
}

void RNCastSender::didStartSession(SessionManager&, const CastSessionPtr& session) {
  sendAttachedSessionEvent(RNCastSenderEvent::kSessionStarted, session);
}

void RNCastSender::willResumeSession(SessionManager&, const CastSessionPtr& session) {
  sendSessionEvent(RNCastSenderEvent::kSessionResuming, session);
}

void RNCastSender::didResumeSession(SessionManager&, const CastSessionPtr& session) {
  sendAttachedSessionEvent(RNCastSenderEvent::kSessionResumed, session);
}

void RNCastSender::willEndSession(SessionManager&, const CastSessionPtr& session) {
  sendSessionEvent(RNCastSenderEvent::kSessionEnding, session);
}

void RNCastSender::didFailToStartSession(SessionManager&, const CastSessionPtr& session, const ErrorPtr& error) {
  // errorType is set only when the adapter names the error; rawErrorMessage is always present, and
  // is empty without an error.
  sendScriptEvent(RNCastSenderEvent::kSessionStartFailed, Value(sessionBody(session, [&](Dictionary& body) {
                    if (auto type = RNCastErrorAdapter::convert(error)) body.set("errorType", *type);
                    body.set("rawErrorMessage", error ? error->localizedDescription() : std::string());
                  })));
}

void RNCastSender::didSuspendSession(SessionManager&, const CastSessionPtr& session, CastConnectionSuspendReason reason) {
  // A suspended current session is fully detached and its pending promises rejected; a later
  // resume attaches it again.
  if (session == _castSession) detachSession();
  // Only the two network reasons add errorType "networkError"; any other reason sends the body
  // without it.
  bool network = reason == CastConnectionSuspendReason::networkError || reason == CastConnectionSuspendReason::networkNotReachable;
  sendScriptEvent(RNCastSenderEvent::kSessionSuspended, Value(sessionBody(session, [&](Dictionary& body) {
                    if (network) body.set("errorType", "networkError");
                  })));
}

void RNCastSender::didEndSession(SessionManager&, const CastSessionPtr& session, const ErrorPtr& error) {
  // Only the attached session is detached; an end notice for any other session just sends the
  // event.
  if (session == _castSession) detachSession();
  sendScriptEvent(RNCastSenderEvent::kSessionEnded, Value(sessionBody(session, [&](Dictionary& body) {
                    // Without an error, neither errorType nor rawErrorMessage is set.
                    if (!error) return;
                    if (auto type = RNCastErrorAdapter::convert(error)) body.set("errorType", *type);
                    body.set("rawErrorMessage", error->localizedDescription());
                  })));
}

void RNCastSender::didReceiveDeviceVolume(SessionManager&, const CastSessionPtr&, float volume, bool muted) {
  sendScriptEvent(RNCastSenderEvent::kDeviceVolumeChanged,
                  Value(Dictionary{{"isMuted", muted}, {"volume", static_cast<double>(volume)}}));
}

// Discovery and cast state.

void RNCastSender::didUpdateDeviceList() {
  // Each update sends the whole filtered list again, not just the changes.
  sendScriptEvent(RNCastSenderEvent::kAvailableDevicesChanged, Value(Dictionary{{"availableDevices", availableDevices()}}));
}

Array RNCastSender::availableDevices() const {
  Array devices;
  if (!_castContext || !_castContext->discoveryManager()) return devices;
  const auto& discovery = _castContext->discoveryManager();
  // Walks the discovery manager by index and reports only TV-type devices, each converted without
  // a session, so none carries volume or mute.
  for (size_t index = 0; index < discovery->deviceCount(); ++index) {
    auto device = discovery->deviceAtIndex(index);
    if (device && device->type() == CastDeviceType::tv) devices.push_back(RNCastDeviceAdapter::convert(*device, nullptr));
  }
  return devices;
}

void RNCastSender::emitCastState() {
  if (!_castContext) return;
  Dictionary state{
      {"connectionState", RNCastSenderConnectionStateAdapter::convert(static_cast<int>(_castContext->castState()))}};
  // connectedDevice comes from the session manager's current session, while sessionID comes from
  // the attached session, so the two need not match.
  if (auto current = _castContext->sessionManager()->currentCastSession()) {
    state.set("connectedDevice", RNCastDeviceAdapter::convert(*current->device(), current.get()));
  }
  if (auto id = _castSession ? _castSession->sessionID() : std::nullopt) state.set("sessionID", *id);
  sendScriptEvent(RNCastSenderEvent::kCastStateChanged, Value(std::move(state)));
}

// Media status and position.

void RNCastSender::didUpdateMediaStatus(const std::shared_ptr<RemoteMediaClient>&, const MediaStatusPtr& status) {
  // The timer is started or stopped on every status update, before the status event is sent.
  updatePositionTimer();
  sendScriptEvent(RNCastSenderEvent::kMediaStatusUpdated, Value(RNCastMediaStatusAdapter::convert(status.get())));
}

void RNCastSender::updatePositionTimer() {
  // Reads the client's current status, not the status passed to didUpdateMediaStatus.
  auto status = _remoteMediaClient ? _remoteMediaClient->mediaStatus() : nullptr;
  if (status && status->playerState == MediaPlayerState::playing) {
    // An existing timer is kept, so repeated playing updates do not stack timers.
    if (_positionTimer) return;
    std::weak_ptr<RNCastSender> weak = strongSelf();
    // Repeats every second while media plays; the block holds the module weakly.
    _positionTimer = Timer::scheduledTimer(std::chrono::seconds(1), true, [weak](Timer&) {
      if (auto self = weak.lock()) self->emitPlayheadPosition();
    });
    return;
  }
  // Any state other than playing, a missing status or a missing media client stops and drops the
  // timer.
  if (_positionTimer) _positionTimer->invalidate();
  _positionTimer = nullptr;
}

void RNCastSender::emitPlayheadPosition() {
  // A tick that arrives after the session was detached sends nothing.
  if (!_remoteMediaClient) return;
  sendScriptEvent(RNCastSenderEvent::kPlayheadPositionUpdated,
                  Value(Dictionary{{"assetPosition", _remoteMediaClient->approximateStreamPosition()}}));
}

}  // namespace cast_bridge
