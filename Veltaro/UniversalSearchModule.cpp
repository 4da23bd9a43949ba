/*
 * Keeps the last state setIsActivated reports and registers it with the default subscription
 * registration center. Before any report nothing is registered. An inactive report clears the
 * registration. An active one registers a paid subscription with no end, tagged with the SVOD tier
 * only when flagged.
 */
#include "Veltaro/UniversalSearchModule.h"

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/VideoSubscriberAccount/VSSubscriptionRegistrationCenter.h"

namespace veltaro {

using namespace platform;

SCRIPT_REGISTER_MODULE(UniversalSearchModule);

std::vector<ScriptMethodDescriptor> UniversalSearchModule::scriptMethods() {
  return {exportScriptMethod("setIsActivated:isSVODSubscription:", &UniversalSearchModule::setIsActivated)};
}

void UniversalSearchModule::setIsActivated(bool isActivated, bool isSVODSubscription) {
  _isActivatedCache = isActivated;
  _isSVODSubscriptionCache = isSVODSubscription;
  _registerSubscription();
}

void UniversalSearchModule::_registerSubscription() {
  // setIsActivated fills the cache before calling here, so this guard only matters for calls made
  // before any report.
  if (!_isActivatedCache) return;
  auto center = VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter();
  if (!*_isActivatedCache) {
    center->setCurrentSubscription(std::nullopt);
    return;
  }
  VSSubscription subscription;
  subscription.accessLevel = VSSubscriptionAccessLevel::paid;
  // distantFuture keeps the registration from expiring on its own.
  subscription.expirationDate = Date::distantFuture();
  if (_isSVODSubscriptionCache) subscription.tierIdentifiers = {kSVODTierIdentifier};
  center->setCurrentSubscription(std::move(subscription));
}

}  // namespace veltaro
