#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cast/CastDevice.h"
#include "platform/Cast/CastSession.h"
#include "platform/Foundation/Value.h"

namespace platform {

class SessionManager;

// Told of the life of every session; main thread. Each notice has an empty default.
class SessionManagerListener {
 public:
  virtual ~SessionManagerListener() = default;
  virtual void willStartSession(SessionManager& manager, const CastSessionPtr& session) {}
  virtual void didStartSession(SessionManager& manager, const CastSessionPtr& session) {}
  virtual void didFailToStartSession(SessionManager& manager, const CastSessionPtr& session, const ErrorPtr& error) {}
  virtual void willResumeSession(SessionManager& manager, const CastSessionPtr& session) {}
  virtual void didResumeSession(SessionManager& manager, const CastSessionPtr& session) {}
  virtual void willEndSession(SessionManager& manager, const CastSessionPtr& session) {}
  virtual void didEndSession(SessionManager& manager, const CastSessionPtr& session, const ErrorPtr& error) {}
  virtual void didSuspendSession(SessionManager& manager, const CastSessionPtr& session,
                                 CastConnectionSuspendReason reason) {}
  virtual void didReceiveDeviceVolume(SessionManager& manager, const CastSessionPtr& session, float volume,
                                      bool muted) {}
};

// The device categories whose sessions take options.
enum class CastDeviceCategory { cast = 0 };

// The session option that names the receiver application to launch.
inline constexpr char kCastSessionOptionReceiverApplicationID[] = "receiverApplicationID";

// Starts and ends the one session at a time, and tells its listeners. Main thread only.
class SessionManager : public CastSessionObserver, public std::enable_shared_from_this<SessionManager> {
 public:
  explicit SessionManager(std::string defaultApplicationID) : applicationID_(std::move(defaultApplicationID)) {}

  // Listeners are held weakly, told in the order added.
  void addListener(const std::weak_ptr<SessionManagerListener>& listener);
  void setDefaultSessionOptions(const Dictionary& options, CastDeviceCategory category);

  // Starts a session with device; false when one exists already or device is none.
  bool startSessionWithDevice(const CastDevicePtr& device);
  bool hasConnectedSession() const;
  // Ends the current session; false when there is none.
  bool endSession();
  // The session being started or connected, or none.
  CastSessionPtr currentCastSession() const { return currentSession_; }

  // Told whenever the current session changes state, for the context's cast state.
  void setStateObserver(std::function<void()> observer) { stateObserver_ = std::move(observer); }

  void sessionStarted(const CastSessionPtr& session) override;
  void sessionFailedToStart(const CastSessionPtr& session, const ErrorPtr& error) override;
  void sessionSuspended(const CastSessionPtr& session, CastConnectionSuspendReason reason) override;
  void sessionEnded(const CastSessionPtr& session, const ErrorPtr& error) override;
  void sessionDeviceVolumeChanged(const CastSessionPtr& session, float volume, bool muted) override;

 private:
  void tell(const std::function<void(SessionManagerListener&)>& notice);
  void release(const CastSessionPtr& session);

  std::string applicationID_;
  std::vector<std::weak_ptr<SessionManagerListener>> listeners_;
  CastSessionPtr currentSession_;
  std::function<void()> stateObserver_;
};

}  // namespace platform
