#pragma once

#include <memory>

#include "TarselAVFoundation/ISharePlayProvider.h"
#include "TarselAVFoundation/SharePlayCoordinator.h"
#include "TarselAVFoundation/SharePlaySession.h"

namespace tarsel {

// A player's group-watching coordination: one SharePlaySession that follows a coordinator's group session.
class SharePlayProvider : public ISharePlayProvider {
 public:
  explicit SharePlayProvider(std::shared_ptr<SharePlaySession> session,
                             std::shared_ptr<SharePlayCoordinator> coordinator = SharePlayCoordinator::shared());

  // A provider over a new session, or null before the system version that has group watching.
  static std::shared_ptr<ISharePlayProvider> makeIfSupported();

  // Subscribes the session to the coordinator's group session, the current one at once included;
  // the session keeps the subscription, which holds it weakly. Each call adds one subscription.
  void setGroupSession() override;
  std::shared_ptr<SharePlaySession> getSharePlaySession() const override { return _sharePlaySession; }

 private:
  const std::shared_ptr<SharePlaySession> _sharePlaySession;
  const std::shared_ptr<SharePlayCoordinator> coordinator_;
};

}  // namespace tarsel
