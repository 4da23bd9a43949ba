/*
 * Keeps the process's single installed store in a shared slot, and builds the error that requests
 * get while none is installed.
 */
#include "platform/StoreKit/StoreKitBackend.h"

#include "platform/Foundation/SharedSlot.h"
#include "platform/StoreKit/SKError.h"

namespace platform {
namespace {

SharedSlot<StoreKitBackend>& installedBackend() {
  // Allocated once and never deleted, so the slot outlives static destructors that may still ask
  // for the store.
  static auto* slot = new SharedSlot<StoreKitBackend>;
  return *slot;
}

}  // namespace

std::shared_ptr<StoreKitBackend> StoreKitBackend::installed() { return installedBackend().get(); }

void StoreKitBackend::install(std::shared_ptr<StoreKitBackend> backend) { installedBackend().set(std::move(backend)); }

ErrorPtr StoreKitBackend::unreachableError() {
  return Error::make(kSKErrorDomain, SKErrorCloudServiceNetworkConnectionFailed,
                     Dictionary{{kNSLocalizedDescriptionKey, "Cannot connect to the App Store"}});
}

}  // namespace platform
