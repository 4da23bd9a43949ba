#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cast/CastContext.h"
#include "platform/Cast/CastRequest.h"
#include "platform/Cast/CastSession.h"
#include "platform/Cast/DiscoveryManager.h"
#include "platform/Cast/RemoteMediaClient.h"
#include "platform/Cast/SessionManager.h"
#include "platform/Dispatch/Timer.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace cast_bridge {

class CastMessagingChannel;

// The script layer's road to cast receivers: discovery, sessions, remote playback and volume, the
// custom message channel and the caption style, with their events. Every field is used on the main
// queue only; the caption query alone runs on the method queue and touches none.
class RNCastSender : public platform::ScriptEventEmitter,
                     public platform::DiscoveryManagerListener,
                     public platform::SessionManagerListener,
                     public platform::RemoteMediaClientListener,
                     public platform::CastRequestDelegate {
 public:
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  ~RNCastSender() override;
  std::vector<std::string> supportedEventNames() const override;

  // Starts the cast library and discovery once; a second call is logged and changes nothing.
  void configure();
  // Sets the receiver application the next session launches.
  void setApplicationID(std::string applicationID);
  // Starts a session with a discovered receiver and resolves null; rejects "FAILED_TO_START_SESSION" when it cannot.
  void startSession(std::string deviceID, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Ends the connected session, if any, and resolves null.
  void endSession(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Pauses the receiver's media, resolving null once it answers; rejects "FAILED_TO_PAUSE" or "NO_REMOTE_MEDIA_CLIENT".
  void pause(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Plays the next item of the receiver's queue, resolving null once it answers; rejects "FAILED_TO_QUEUE_NEXT" or
  // "NO_REMOTE_MEDIA_CLIENT".
  void queueNext(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Plays the receiver's media, resolving null once it answers; rejects "FAILED_TO_RESUME" or "NO_REMOTE_MEDIA_CLIENT".
  void resume(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Seeks the receiver's media to assetPosition seconds, resolving null once it answers; rejects "FAILED_TO_SEEK" or
  // "NO_REMOTE_MEDIA_CLIENT".
  void seek(double assetPosition, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Mutes or unmutes the receiver, resolving null once it answers; rejects "FAILED_TO_SET_DEVICE_VOLUME" or
  // "NO_CAST_SESSION".
  void setDeviceMute(bool isMuted, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Sets the receiver's own volume (0 to 1), resolving null once it answers; rejects "FAILED_TO_SET_DEVICE_VOLUME" or
  // "NO_CAST_SESSION".
  void setDeviceVolume(double volume, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Sets the media's volume (0 to 1), resolving null once it answers; rejects "FAILED_TO_SET_STREAM_VOLUME" or
  // "NO_REMOTE_MEDIA_CLIENT".
  void setStreamVolume(double volume, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Sends text on the custom channel and resolves null; rejects "FAILED_TO_SEND_CUSTOM_MESSAGE" before configure or
  // with the channel's error.
  void sendCustomMessage(std::string message, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the device's caption style as the receiver reads it.
  void getTextCueStyle(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Accepted and ignored: the receivers need no credentials from this app.
  void setCredentials(std::string authToken);

  // Casting-library notices, on the main thread.
  void didUpdateDeviceList() override;
  void willStartSession(platform::SessionManager& manager, const platform::CastSessionPtr& session) override;
  void didStartSession(platform::SessionManager& manager, const platform::CastSessionPtr& session) override;
  void didFailToStartSession(platform::SessionManager& manager, const platform::CastSessionPtr& session,
                             const platform::ErrorPtr& error) override;
  void willResumeSession(platform::SessionManager& manager, const platform::CastSessionPtr& session) override;
  void didResumeSession(platform::SessionManager& manager, const platform::CastSessionPtr& session) override;
  void willEndSession(platform::SessionManager& manager, const platform::CastSessionPtr& session) override;
  void didEndSession(platform::SessionManager& manager, const platform::CastSessionPtr& session,
                     const platform::ErrorPtr& error) override;
  void didSuspendSession(platform::SessionManager& manager, const platform::CastSessionPtr& session,
                         platform::CastConnectionSuspendReason reason) override;
  void didReceiveDeviceVolume(platform::SessionManager& manager, const platform::CastSessionPtr& session, float volume,
                              bool muted) override;
  void didUpdateMediaStatus(const std::shared_ptr<platform::RemoteMediaClient>& client,
                            const platform::MediaStatusPtr& status) override;
  void requestDidComplete(const platform::CastRequestPtr& request) override;
  void requestDidFail(const platform::CastRequestPtr& request, const platform::ErrorPtr& error) override;
  void requestDidAbort(const platform::CastRequestPtr& request, platform::CastRequestAbortReason reason) override;

  void emitCastState();
  platform::Array availableDevices() const;
  void attachSession(const platform::CastSessionPtr& session);
  void detachSession();
  void updatePositionTimer();
  void emitPlayheadPosition();

 private:
  std::shared_ptr<RNCastSender> strongSelf();
  // Runs work on the main queue while the module lives.
  void onMain(std::function<void(RNCastSender&)> work);
  void setUp(std::shared_ptr<CastMessagingChannel> channel);
  void sendSessionEvent(const char* name, const platform::CastSessionPtr& session);
  void sendAttachedSessionEvent(const char* name, const platform::CastSessionPtr& session);
  // Issues a command's request and keeps its promise until the request ends.
  void track(const platform::CastRequestPtr& request, const char* code, platform::PromiseResolver resolve,
             platform::PromiseRejecter reject, const char* missingCode, const char* missingReason);
  // A command of the remote media client, or of the attached session (device volume and mute).
  void mediaCommand(const char* code, platform::PromiseResolver resolve, platform::PromiseRejecter reject,
                    std::function<platform::CastRequestPtr(platform::RemoteMediaClient&)> issue);
  void deviceCommand(platform::PromiseResolver resolve, platform::PromiseRejecter reject,
                     std::function<platform::CastRequestPtr(platform::CastSession&)> issue);
  // Rejects every pending command: its request will not be answered on a detached session.
  void rejectPending();

  std::shared_ptr<platform::CastContext> _castContext;
  platform::CastSessionPtr _castSession;
  std::shared_ptr<platform::RemoteMediaClient> _remoteMediaClient;
  std::shared_ptr<CastMessagingChannel> _customMessageChannel;
  platform::NSObjectPtr _castStateObserver;
  std::shared_ptr<platform::Timer> _positionTimer;
  std::map<platform::CastRequestPtr, platform::PromiseResolver> _requestToResolverMap;
  std::map<platform::CastRequestPtr, std::pair<platform::PromiseRejecter, std::string>> _requestToRejecterMap;
  bool _configured = false;  // method queue only: configure runs once
};

}  // namespace cast_bridge
