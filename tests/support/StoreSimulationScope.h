#pragma once

#include <memory>

#include "platform/Simulation/SimulatedStore.h"
#include "platform/Simulation/StoreConfiguration.h"

namespace test_support {

// A simulated store of the app's Products.storekit installed for one test, over a fresh default
// payment queue and no purchase-module state; afterwards no store is installed. Make it after the
// test's home (an AppInstallation): the queue and the store's books live there.
class StoreSimulationScope {
 public:
  StoreSimulationScope();
  ~StoreSimulationScope();
  StoreSimulationScope(const StoreSimulationScope&) = delete;
  StoreSimulationScope& operator=(const StoreSimulationScope&) = delete;

  // The configuration of the app's resources.
  static platform::StoreConfiguration appConfiguration();

  platform::SimulatedStore& store() { return *store_; }
  // Changes the store's settings.
  template <typename Change>
  void updateSettings(Change change) {
    auto settings = store_->settings();
    change(settings);
    store_->setSettings(settings);
  }
  // As a new run of the app over the same home: the purchase module and the payment queue start
  // anew; the store stays.
  void relaunchApp();

 private:
  std::shared_ptr<platform::SimulatedStore> store_;
};

}  // namespace test_support
