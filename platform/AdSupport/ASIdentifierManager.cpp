/*
 * Holds the simulated tracking setting and identifier behind a mutex, counting every read of
 * either through a mutable counter, so const readers count too.
 */
#include "platform/AdSupport/ASIdentifierManager.h"

namespace platform {

std::shared_ptr<ASIdentifierManager> ASIdentifierManager::sharedManager() {
  // The shared_ptr is heap-allocated and never freed, so every caller gets the same manager and it
  // is never destroyed at exit.
  static auto* manager = new std::shared_ptr<ASIdentifierManager>(std::make_shared<ASIdentifierManager>());
  return *manager;
}

bool ASIdentifierManager::isAdvertisingTrackingEnabled() const {
  std::lock_guard lock(mutex_);
  ++reads_;
  return trackingEnabled_;
}

UUID ASIdentifierManager::advertisingIdentifier() const {
  std::lock_guard lock(mutex_);
  ++reads_;
  // With tracking off the all-zero UUID from zeroed bytes is answered, while the stored identifier
  // is kept for when tracking is turned back on.
  return trackingEnabled_ ? identifier_ : UUID(UUID::Bytes{});
}

void ASIdentifierManager::setAdvertisingTrackingEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  trackingEnabled_ = enabled;
}

int ASIdentifierManager::readCount() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

void ASIdentifierManager::resetSimulation() {
  std::lock_guard lock(mutex_);
  trackingEnabled_ = true;
  identifier_ = UUID();
  reads_ = 0;
}

}  // namespace platform
