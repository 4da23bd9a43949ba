/*
 * Installs a simulated store for one test around a reset purchase module and payment queue, and
 * takes both away again when the scope ends.
 */
#include "tests/support/StoreSimulationScope.h"

#include <stdexcept>

#include "Veltaro/InAppPurchaseBridge.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "tests/support/MainLoop.h"

namespace test_support {

platform::StoreConfiguration StoreSimulationScope::appConfiguration() {
  auto configuration = platform::StoreConfiguration::load(VELTARO_SOURCE_DIR "/Veltaro/Resources/Products.storekit");
  if (!configuration) throw std::runtime_error(configuration.error());
  return std::move(configuration).value();
}

StoreSimulationScope::StoreSimulationScope() : store_(platform::SimulatedStore::make(appConfiguration())) {
  relaunchApp();
  platform::StoreKitBackend::install(store_);
}

StoreSimulationScope::~StoreSimulationScope() {
  // Waiting for the store to go idle lets its queued work finish before the module and queue are
  // reset and the store uninstalled.
  store_->waitUntilIdle();
  relaunchApp();
  platform::StoreKitBackend::install(nullptr);
}

void StoreSimulationScope::relaunchApp() {
  pumpPending();
  veltaro::InAppPurchaseBridge::setIap(nullptr);
  platform::SKPaymentQueue::resetDefaultQueue();
}

}  // namespace test_support
