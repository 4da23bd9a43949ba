/*
 * Checks ApplicationEventsModule through a ScriptHostDriver: its exported constants, how its
 * listener flag follows the script's add-listener, stop and start calls, and how ready calls
 * decide the shared instance across two hosts.
 */
#include "Veltaro/ApplicationEventsModule.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::ApplicationEventsModule;

TEST(ApplicationEventsModuleTest, DeclaresTheRatingsEventAndFollowsScriptObservingCalls) {
  test_support::ScriptHostDriver driver;
  // The single constant maps the ratings event name to itself.
  EXPECT_EQ(driver.host().constants("ApplicationEventsModule"),
            (Dictionary{{"DEVICE_RATINGS_UPDATE", "DEVICE_RATINGS_UPDATE"}}));
  auto module = driver.host().module<ApplicationEventsModule>("ApplicationEventsModule");
  EXPECT_FALSE(module->hasListeners());

  driver.addListener("ApplicationEventsModule", "DEVICE_RATINGS_UPDATE");
  EXPECT_TRUE(module->hasListeners());
  driver.callAndWait("ApplicationEventsModule", "stopObserving");
  EXPECT_FALSE(module->hasListeners());
  driver.callAndWait("ApplicationEventsModule", "startObserving");
  EXPECT_TRUE(module->hasListeners());
  // These two methods must be callable from script without being refused.
  for (const char* method : {"constantsToExport", "supportedEvents"}) {
    EXPECT_FALSE(driver.callAndWait("ApplicationEventsModule", method)->refusal()) << method;
  }
  EXPECT_TRUE(driver.events("DEVICE_RATINGS_UPDATE").empty());
}

TEST(ApplicationEventsModuleTest, TheFirstReadyInstanceStaysShared) {
  auto before = ApplicationEventsModule::shared();
  test_support::ScriptHostDriver first;
  test_support::ScriptHostDriver second;
  auto firstModule = first.host().module<ApplicationEventsModule>("ApplicationEventsModule");
  first.callAndWait("ApplicationEventsModule", "ready");
  second.callAndWait("ApplicationEventsModule", "ready");
  first.callAndWait("ApplicationEventsModule", "ready");
  // A shared instance that existed before this test stays shared. Otherwise the first host's
  // module, which called ready first, stays shared despite later ready calls from either host.
  EXPECT_EQ(ApplicationEventsModule::shared(), before ? before : firstModule);
}
