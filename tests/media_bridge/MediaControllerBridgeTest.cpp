/*
 * Drives the "MediaController" script module through the host driver and checks what it changes.
 * setContentMetadata publishes a now-playing entry. setAssetPageMetadata puts a user activity on
 * the key window's root controller and makes it current, and clearing removes and invalidates it.
 * The last part checks that calls with a wrong argument count or wrong types are refused.
 */
#include "media_bridge/MediaControllerBridge.h"

#include <gtest/gtest.h>

#include "platform/Foundation/NSUserActivity.h"
#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPNowPlayingInfoProperty.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;

TEST(MediaControllerBridgeTest, TheScriptSetsTheEntryAndTheAssetPageActivity) {
  test_support::ScriptHostDriver driver;
  // Cleared first so that an entry left by another test is not read.
  driver.callAndWait("MediaController", "clearContentMetadata");
  // Arguments: id, duration 90, progress 5, not an ad, null display.
  driver.callAndWait("MediaController", "setContentMetadata", {"mid-7", 90, 5, false, nullptr});
  auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->find(MPNowPlayingInfoPropertyExternalContentIdentifier), Value("mid-7"));
  EXPECT_EQ(*info->find(MPMediaItemPropertyTitle), Value("")) << "a null display counts as empty";

  // The activity is expected on the root controller of this key, visible window.
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  driver.callAndWait("MediaController", "setAssetPageMetadata", {"content-42"});
  // The activity is attached asynchronously, so the loop is pumped until it appears.
  ASSERT_TRUE(test_support::pumpUntil([&] { return root->userActivity() != nullptr; }));
  EXPECT_EQ(root->userActivity()->activityType(), "com.developer.app.details");
  EXPECT_EQ(NSUserActivity::currentActivity(), root->userActivity());
  EXPECT_EQ(NSUserActivity::currentActivity()->externalMediaContentIdentifier(), "content-42");

  // Kept so the activity can still be checked for invalidation after it is detached.
  auto activity = root->userActivity();
  driver.callAndWait("MediaController", "clearAssetPageMetadata");
  ASSERT_TRUE(test_support::pumpUntil([&] { return root->userActivity() == nullptr; }));
  EXPECT_TRUE(activity->isInvalidated());
  EXPECT_EQ(NSUserActivity::currentActivity(), nullptr);

  // Refused in turn: four arguments, duration as a string, id as a number, and the ad flag as a
  // string.
  const Array refused[] = {{"mid", 90, 5, false}, {"mid", "90", 5, false, nullptr}, {7, 90, 5, false, nullptr},
                           {"mid", 90, 5, "no", Dictionary()}};
  for (const auto& arguments : refused) {
    EXPECT_TRUE(driver.call("MediaController", "setContentMetadata", arguments)->refusal())
        << testing::PrintToString(arguments);
  }
  EXPECT_TRUE(driver.call("MediaController", "setAssetPageMetadata", {nullptr})->refusal());
}
