#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cast/CastDevice.h"
#include "platform/Cast/CastRequest.h"
#include "platform/Cast/CastWireMessage.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform {

class CastChannel;
class CastDeviceConnection;
class RemoteMediaClient;

// Why a session was suspended.
enum class CastConnectionSuspendReason { unknown = 0, appBackgrounded = 1, networkError = 2, networkNotReachable = 3 };

// What the receiver says of its own volume control.
struct CastSessionTraits {
  bool fixedVolume = false;
};

// The session manager's side of a session: told of each change of the session's life.
class CastSessionObserver {
 public:
  virtual ~CastSessionObserver() = default;
  virtual void sessionStarted(const std::shared_ptr<class CastSession>& session) = 0;
  virtual void sessionFailedToStart(const std::shared_ptr<class CastSession>& session, const ErrorPtr& error) = 0;
  virtual void sessionSuspended(const std::shared_ptr<class CastSession>& session, CastConnectionSuspendReason reason) = 0;
  virtual void sessionEnded(const std::shared_ptr<class CastSession>& session, const ErrorPtr& error) = 0;
  virtual void sessionDeviceVolumeChanged(const std::shared_ptr<class CastSession>& session, float volume, bool muted) = 0;
};

// A connection to a receiver application on one device: it launches the application, carries its
// media client and channels, and follows the receiver's own status. Main thread only.
class CastSession : public std::enable_shared_from_this<CastSession> {
 public:
  enum class State { idle, connecting, connected, ended };

  // An unanswered request fails with a time-out after this long.
  static constexpr std::chrono::seconds kRequestTimeout{10};

  CastSession(CastDevicePtr device, std::string applicationID, std::weak_ptr<CastSessionObserver> observer);
  ~CastSession();

  std::optional<std::string> sessionID() const { return sessionID_; }
  const CastDevicePtr& device() const { return device_; }
  std::shared_ptr<RemoteMediaClient> remoteMediaClient() const { return remoteMediaClient_; }
  std::optional<CastSessionTraits> traits() const { return traits_; }
  float currentDeviceVolume() const { return deviceVolume_; }
  bool currentDeviceMuted() const { return deviceMuted_; }
  State state() const { return state_; }

  // The channel receives the messages of its namespace from the receiver application.
  void addChannel(const std::shared_ptr<CastChannel>& channel);
  void removeChannel(const std::shared_ptr<CastChannel>& channel);

  CastRequestPtr setDeviceVolume(float volume);
  CastRequestPtr setDeviceMuted(bool muted);

  // The session manager's controls.
  void start();
  void end();

  // For the media client and channels.
  CastRequestPtr sendApplicationRequest(const std::string& namespaceName, Dictionary payload);
  CastRequestPtr failedRequest(const ErrorPtr& error);
  Result<void> sendApplicationText(const std::string& namespaceName, const std::string& text);

 private:
  CastRequestPtr sendRequest(const std::string& namespaceName, const std::string& destination, Dictionary payload);
  void connected(const ErrorPtr& error);
  void received(const CastWireMessage& message);
  void receiverStatus(const Dictionary& status);
  void settleRequest(const Dictionary& payload, const std::string& type);
  void connectionLost(const ErrorPtr& error);
  // Ends the session for good and closes its connection; answers the state it was in, or none
  // when it had ended already.
  std::optional<State> leave();
  // The session ends normally (the receiver or the user ended it).
  void finish();
  void abortPending();
  std::shared_ptr<CastSessionObserver> observer() const { return observer_.lock(); }

  const CastDevicePtr device_;
  const std::string applicationID_;
  const std::weak_ptr<CastSessionObserver> observer_;
  State state_ = State::idle;
  std::shared_ptr<CastDeviceConnection> connection_;
  std::optional<std::string> sessionID_;
  std::string transportID_;
  std::shared_ptr<RemoteMediaClient> remoteMediaClient_;
  std::optional<CastSessionTraits> traits_;
  float deviceVolume_ = 1;
  bool deviceMuted_ = false;
  std::vector<std::shared_ptr<CastChannel>> channels_;
  int64_t nextRequestID_ = 1;
  int64_t launchRequestID_ = 0;
  std::map<int64_t, CastRequestPtr> pending_;
};

using CastSessionPtr = std::shared_ptr<CastSession>;

}  // namespace platform
