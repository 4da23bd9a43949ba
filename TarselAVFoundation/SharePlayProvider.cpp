/*
 * Builds a player's group-watching provider, only on systems that have group watching, and
 * connects its session to the coordinator's published group session.
 */
#include "TarselAVFoundation/SharePlayProvider.h"

#include "platform/UIKit/UIDevice.h"

namespace tarsel {
namespace {

constexpr char kGroupWatchingSystemVersion[] = "15.0";

}  // namespace

SharePlayProvider::SharePlayProvider(std::shared_ptr<SharePlaySession> session,
                                     std::shared_ptr<SharePlayCoordinator> coordinator)
    : _sharePlaySession(std::move(session)), coordinator_(std::move(coordinator)) {}

std::shared_ptr<ISharePlayProvider> SharePlayProvider::makeIfSupported() {
  if (!platform::UIDevice::currentDevice()->isSystemVersionAtLeast(kGroupWatchingSystemVersion)) return nullptr;
  return std::make_shared<SharePlayProvider>(std::make_shared<SharePlaySession>());
}

void SharePlayProvider::setGroupSession() {
  std::weak_ptr<SharePlaySession> weakSession = _sharePlaySession;
  _sharePlaySession->addSubscription(
      coordinator_->sinkGroupSession([weakSession](const SharePlayCoordinator::GroupSessionPtr& groupSession) {
        if (auto session = weakSession.lock()) session->setGroupSession(groupSession);
      }));
}

}  // namespace tarsel
