/*
 * Drives BrazeReactModule through a scripted host, checking four behaviours. Links opened before
 * the script side calls reactIsReady are held, then sent as "url" events with the newest first.
 * Links opened after readiness go out at once. Readiness answers its callback with a fixed list of
 * notification resource names. Null arguments count as empty values. Each test builds its own
 * AppInstallation and ScriptHostDriver, and the second test calls resetProcessState so that the
 * link it opens afterwards meets fresh process state.
 */
#include "Veltaro/BrazeReactModule.h"

#include <gtest/gtest.h>

#include "platform/Foundation/UserDefaults.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::BrazeReactModule;

namespace {

// Waits until at least count "url" events have arrived, then collects the "url" field of every
// event recorded so far, in arrival order; because events accumulate, asking for 3 after two
// earlier links returns all three and back() is the newest.
std::vector<Value> forwardedURLs(test_support::ScriptHostDriver& driver, size_t count) {
  EXPECT_TRUE(driver.waitForEvents("url", count));
  std::vector<Value> urls;
  for (const auto& event : driver.events("url")) urls.push_back(*event.body->find("url"));
  return urls;
}

}  // namespace

TEST(BrazeReactModuleTest, LinksWaitForReadinessAndThenGoNewestFirstAndLaterOnesAtOnce) {
  test_support::AppInstallation app;
  test_support::ScriptHostDriver driver;
  driver.addListener("ScriptLinking", "url");
  BrazeReactModule::openURL(*URL::fromString("https://watch.veltaro.com/first"));
  BrazeReactModule::openURL(*URL::fromString("https://watch.veltaro.com/second"));
  // Running the queued main-loop work first means the empty check below shows the links are held,
  // not merely not yet delivered.
  test_support::pumpPending();
  EXPECT_TRUE(driver.events("url").empty());

  auto ready = driver.callAndWait("BrazeReactModule", "reactIsReady");
  // The instance reached through the static shared() is the same object the host created for the
  // "BrazeReactModule" name.
  EXPECT_EQ(BrazeReactModule::shared(), driver.host().module<BrazeReactModule>("BrazeReactModule"));
  EXPECT_EQ(forwardedURLs(driver, 2),
            (std::vector<Value>{"https://watch.veltaro.com/second", "https://watch.veltaro.com/first"}));

  BrazeReactModule::openURL(*URL::fromString("https://link.veltaro.com/third"));
  // Once ready, openURL leaves nothing in the pending queue.
  EXPECT_TRUE(BrazeReactModule::pendingLinks().empty());
  EXPECT_EQ(forwardedURLs(driver, 3).back(), Value("https://link.veltaro.com/third"));
}

TEST(BrazeReactModuleTest, ReadinessAnswersTheNotificationResourcesOnceOnlyWhenACallbackIsGiven) {
  test_support::AppInstallation app;
  test_support::ScriptHostDriver driver;
  auto ready = driver.callAndWait("BrazeReactModule", "reactIsReady");
  ASSERT_EQ(ready->callbackCalls().size(), 1u);
  EXPECT_EQ(ready->callbackCalls()[0],
            (Array{Array{"notification.action.watchNow", "notification.action.addToMyList",
                         "notification.action.remindMeLater", "notification.action.renew",
                         "notification.action.watchTrailer"}}));

  BrazeReactModule::resetProcessState();
  BrazeReactModule::openURL(*URL::fromString("https://watch.veltaro.com/waiting"));
  // Calls reactIsReady directly with no callback, so there is nothing to answer, yet the queue
  // must still be drained.
  driver.host().module<BrazeReactModule>("BrazeReactModule")->reactIsReady(std::nullopt);
  EXPECT_TRUE(BrazeReactModule::pendingLinks().empty()) << "readiness without a callback still empties the queue";
}

TEST(BrazeReactModuleTest, NullArgumentsCountAsEmpty) {
  test_support::AppInstallation app;
  test_support::ScriptHostDriver driver;
  // A null user id with true as the second argument is accepted rather than refused, and no
  // child-profile flag is written.
  auto call = driver.callAndWait("BrazeReactModule", "changeUser", {nullptr, true});
  EXPECT_FALSE(call->refusal());
  EXPECT_FALSE(UserDefaults::standard()->object("Braze.IS_CHILD_PROFILE")) << "a null user changes nothing";
  driver.callAndWait("BrazeReactModule", "setBrazeAppGroupKey", {nullptr});
  // A null app group key is stored as the empty string.
  EXPECT_EQ(UserDefaults::standard()->string("Braze.BRAZE_APP_GROUP_KEY_STRING"), "");
}
