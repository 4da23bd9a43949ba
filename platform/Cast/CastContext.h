#pragma once

#include <memory>

#include "platform/Cast/CastOptions.h"
#include "platform/Cast/DiscoveryManager.h"
#include "platform/Cast/SessionManager.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Where casting stands, as the context reports it.
enum class CastState { noDevicesAvailable = 0, notConnected = 1, connecting = 2, connected = 3 };

// Posted with the context as its object whenever its cast state changes.
inline constexpr char kCastStateDidChangeNotification[] = "CastStateDidChangeNotification";

// The casting library's one shared context: its discovery and session managers. Main thread only.
class CastContext : public NSObject {
 public:
  // Makes the shared context once; later calls, and options without an application id, are
  // ignored (the latter leaves no context).
  static void setSharedInstanceWithOptions(const CastOptions& options);
  static std::shared_ptr<CastContext> sharedInstance();
  // Forgets the shared context, so that the next set-up makes a new one: for tests, which each
  // start from a fresh library.
  static void resetSharedInstance();

  CastState castState() const { return castState_; }
  const std::shared_ptr<DiscoveryManager>& discoveryManager() const { return discoveryManager_; }
  const std::shared_ptr<SessionManager>& sessionManager() const { return sessionManager_; }

  explicit CastContext(const CastOptions& options);

 private:
  void updateCastState();

  std::shared_ptr<DiscoveryManager> discoveryManager_;
  std::shared_ptr<SessionManager> sessionManager_;
  CastState castState_ = CastState::noDevicesAvailable;
};

}  // namespace platform
