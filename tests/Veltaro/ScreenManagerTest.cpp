/*
 * Drives the ScreenManager script module through the host driver and checks what each call leaves
 * on the controller, the window, the device and the orientation mask the application reports. Each
 * test builds a ScreenFixture, which sets the profile's system version, makes the fixture's
 * delegate the application's, puts the custom controller at the root of a key window and pumps
 * pending work before any call. Its destructor clears the delegate and turns the device upright
 * again. Every call goes through call, which waits for the script's answer and then pumps again,
 * so the checks read settled state. The rotation tests run under one system version below 16 and
 * one at 16.
 */
#include "Veltaro/ScreenManager.h"

#include <gtest/gtest.h>

#include "Veltaro/AppDelegate.h"
#include "Veltaro/CustomViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::AppDelegate;
using veltaro::CustomViewController;

namespace {

// The app as launch leaves it, for the screen module: its delegate, and a key window whose root is
// the custom controller, on a device of the given system version held upright.
struct ScreenFixture {
  // Declared first, so it is built before the delegate, window and controller and destroyed after
  // them; its lambda changes only the system version of the profile.
  test_support::DeviceProfileScope profile;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  std::shared_ptr<CustomViewController> controller = std::make_shared<CustomViewController>();
  test_support::ScriptHostDriver driver;

  explicit ScreenFixture(const char* systemVersion)
      : profile([systemVersion](DeviceProfile& device) { device.systemVersion = systemVersion; }) {
    // Starts upright, so each test's first rotation turns away from portrait.
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::portrait);
    UIApplication::sharedApplication()->setDelegate(delegate);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // Lets the work queued by making the window key run before the first call.
    test_support::pumpPending();
  }
  ~ScreenFixture() {
    // The application and device are shared by every test, so both are put back here for the next
    // fixture; the delegate is cleared because the shared pointer below would otherwise outlive
    // the fixture in the application.
    UIApplication::sharedApplication()->setDelegate(nullptr);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::portrait);
    test_support::pumpPending();
  }

  // callAndWait only waits for the call's record; the pump afterwards runs the work the call
  // queued, such as rotations and bar updates, before the test reads any state.
  std::shared_ptr<test_support::ScriptCallRecord> call(const std::string& method) {
    auto record = driver.callAndWait("ScreenManager", method);
    test_support::pumpPending();
    return record;
  }
  // The tests expect 30 before any lock and again after unlocking.
  UIInterfaceOrientationMask systemMask() {
    return UIApplication::sharedApplication()->supportedInterfaceOrientationsForWindow(window);
  }
  // Only the two landscape interface orientations count, so portrait and upside-down both give
  // false.
  bool interfaceIsLandscape() {
    auto orientation = window->interfaceOrientation();
    return orientation == UIInterfaceOrientation::landscapeLeft || orientation == UIInterfaceOrientation::landscapeRight;
  }
};

// The same check for the device orientation, under which flat orientations such as faceUp are not
// landscape.
bool isLandscape(UIDeviceOrientation orientation) {
  return orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
}

// The two versions straddle 16, where rotateScreen stops turning the device and turns the scene
// instead.
const char* const kSystemVersions[] = {"15.7", "16.0"};

}  // namespace

TEST(ScreenManagerTest, FullscreenHidesAndShowsBothBarsInOrder) {
  ScreenFixture fixture("17.4");
  // Started after the fixture's setup, so only the lines written by the two calls below are
  // compared.
  test_support::LogCapture log;
  // Both fullscreen calls resolve with an empty Value rather than a result.
  EXPECT_EQ(fixture.call("enterFullscreen")->resolvedValue(), Value());
  EXPECT_TRUE(fixture.controller->homeIndicatorHidden);
  EXPECT_TRUE(fixture.controller->statusBarHidden);
  EXPECT_TRUE(fixture.window->statusBarHidden());
  EXPECT_TRUE(fixture.window->homeIndicatorAutoHidden());

  EXPECT_EQ(fixture.call("exitFullscreen")->resolvedValue(), Value());
  EXPECT_FALSE(fixture.controller->homeIndicatorHidden);
  EXPECT_FALSE(fixture.controller->statusBarHidden);
  EXPECT_FALSE(fixture.window->statusBarHidden());
  // Each fullscreen step is logged before its status-bar step, on the way in and on the way out.
  EXPECT_EQ(log.systemLines(),
            (std::vector<std::string>{"enterFullScreen", "hideStatusBar", "exitFullScreen", "showStatusBar"}));
}

TEST(ScreenManagerTest, StatusBarAloneLeavesTheHomeIndicator) {
  ScreenFixture fixture("17.4");
  EXPECT_TRUE(fixture.call("hideStatusBar")->isResolved());
  EXPECT_TRUE(fixture.window->statusBarHidden());
  // Hiding the status bar alone must not set the home indicator to auto-hide.
  EXPECT_FALSE(fixture.window->homeIndicatorAutoHidden());
  EXPECT_TRUE(fixture.call("showStatusBar")->isResolved());
  EXPECT_FALSE(fixture.window->statusBarHidden());
}

TEST(ScreenManagerTest, FullscreenUnderAPresentedControllerRejectsAndChangesNothing) {
  ScreenFixture fixture("17.4");
  // With another controller presented over the root, both fullscreen calls reject with the same
  // code and message and no underlying error.
  fixture.controller->presentViewController(std::make_shared<UIViewController>(), false);
  for (const char* method : {"enterFullscreen", "exitFullscreen"}) {
    auto call = fixture.call(method);
    ASSERT_TRUE(call->isRejected()) << method;
    EXPECT_EQ(call->rejection().code, "TODO");
    EXPECT_EQ(call->rejection().message, "view controller was nil");
    EXPECT_EQ(call->rejection().error, nullptr);
  }
  // Neither rejected call left a flag behind.
  EXPECT_FALSE(fixture.controller->homeIndicatorHidden);
  EXPECT_FALSE(fixture.controller->statusBarHidden);
  // The status bar alone still resolves, with nothing to change.
  EXPECT_TRUE(fixture.call("hideStatusBar")->isResolved());
  // The flag stays false even though the call resolved.
  EXPECT_FALSE(fixture.controller->statusBarHidden);
}

TEST(ScreenManagerTest, LandscapeLockFollowsEachRotationAndStaysOn) {
  for (const char* version : kSystemVersions) {
    SCOPED_TRACE(version);
    // A fresh fixture per version, so each pass starts upright with the mask at 30.
    ScreenFixture fixture(version);
    EXPECT_EQ(fixture.systemMask(), 30u);

    // Locking narrows the mask from 30 to 24 and turns the interface to landscape.
    fixture.call("lockLandscape");
    EXPECT_EQ(fixture.systemMask(), 24u);
    EXPECT_TRUE(fixture.interfaceIsLandscape());

    // A rotation while locked swaps the mask to 2 and turns to portrait; the next swaps back to 24
    // and landscape, so rotateScreen follows the turn without dropping the lock.
    fixture.call("rotateScreen");
    EXPECT_EQ(fixture.systemMask(), 2u);
    EXPECT_EQ(fixture.window->interfaceOrientation(), UIInterfaceOrientation::portrait);

    fixture.call("rotateScreen");
    EXPECT_EQ(fixture.systemMask(), 24u);
    EXPECT_TRUE(fixture.interfaceIsLandscape());

    // Turning to portrait while locked asks for portrait but keeps the landscape mask, so the
    // interface stays in landscape.
    fixture.call("rotateToPortrait");
    EXPECT_EQ(fixture.systemMask(), 24u);
    EXPECT_TRUE(fixture.interfaceIsLandscape());

    // Unlocking brings back the mask of 30 that the fixture began with.
    fixture.call("unlockRotation");
    EXPECT_EQ(fixture.systemMask(), 30u);
  }
}

TEST(ScreenManagerTest, SystemsBeforeSixteenTurnTheDeviceAndLaterOnesTheScene) {
  {
    // On 15.7 the device orientation itself changes and the interface follows it; the mask stays
    // at 30 because nothing is locked.
    ScreenFixture fixture("15.7");
    fixture.call("rotateScreen");
    EXPECT_TRUE(isLandscape(UIDevice::currentDevice()->orientation()));
    EXPECT_TRUE(fixture.interfaceIsLandscape());
    EXPECT_EQ(fixture.systemMask(), 30u);
    fixture.call("rotateScreen");
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientation::portrait);
    EXPECT_EQ(fixture.window->interfaceOrientation(), UIInterfaceOrientation::portrait);
  }
  {
    // On 16.0 the device stays upright while the interface turns, and the mask again stays at 30.
    ScreenFixture fixture("16.0");
    fixture.call("rotateScreen");
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientation::portrait);
    EXPECT_TRUE(fixture.interfaceIsLandscape());
    EXPECT_EQ(fixture.systemMask(), 30u);
    // The interface, not the upright device, decides the next turn.
    fixture.call("rotateScreen");
    EXPECT_EQ(fixture.window->interfaceOrientation(), UIInterfaceOrientation::portrait);
  }
}

TEST(ScreenManagerTest, DeviceLyingFlatOnAnOlderSystemIsTurnedToPortrait) {
  ScreenFixture fixture("15.7");
  // faceUp is neither portrait nor landscape; it is pumped so the module sees it before the call,
  // and a rotation from it lands on portrait.
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::faceUp);
  test_support::pumpPending();
  fixture.call("rotateScreen");
  EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientation::portrait);
}

TEST(ScreenManagerTest, MaskIsLeftAloneWhenTheDelegateIsNotTheApps) {
  ScreenFixture fixture("17.4");
  // With the delegate taken away from the application, lockLandscape still resolves but leaves the
  // fixture's delegate at 30.
  UIApplication::sharedApplication()->setDelegate(nullptr);
  EXPECT_TRUE(fixture.call("lockLandscape")->isResolved());
  EXPECT_EQ(fixture.delegate->supportedOrientations, 30u);
}

TEST(ScreenManagerTest, ArgumentsAreRefused) {
  ScreenFixture fixture("17.4");
  for (const char* method : {"enterFullscreen", "exitFullscreen", "showStatusBar", "hideStatusBar", "rotateScreen",
                             "rotateToPortrait", "lockLandscape", "unlockRotation"}) {
    // call, not callAndWait: every method takes no arguments, so one argument is refused with a
    // message naming module, method and both counts.
    auto call = fixture.driver.call("ScreenManager", method, {true});
    ASSERT_TRUE(call->refusal()) << method;
    EXPECT_EQ(*call->refusal(), std::string("ScreenManager.") + method + ": takes 0 arguments, not 1");
  }
  // lockLandscape was among the refused calls, so a mask still at 30 shows a refused call changed
  // nothing.
  EXPECT_EQ(fixture.systemMask(), 30u);
}
