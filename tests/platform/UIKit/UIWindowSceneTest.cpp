/*
 * Checks how a window's scene depends on the simulated system version, and how a scene's geometry
 * request is granted or refused by the root view controller's supported orientations. Each test
 * sets the device through a DeviceProfileScope and pumps the main loop so queued scene work runs
 * before the checks.
 */
#include "platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include "platform/UIKit/UIWindow.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/MainLoop.h"

using namespace platform;

namespace {

// A root controller that allows only portrait, used to make a landscape request fail.
class PortraitOnlyController : public UIViewController {
 public:
  UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
    return UIInterfaceOrientationMaskPortrait;
  }
};

}  // namespace

TEST(UIWindowSceneTest, WindowsHaveTheAppSceneFromThirteenOn) {
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 10, 10));
  {
    // windowScene() is read while this scope is active, so the same window answers by the version
    // current at each call.
    test_support::DeviceProfileScope profile([](DeviceProfile& device) { device.systemVersion = "12.4"; });
    EXPECT_EQ(window->windowScene(), nullptr);
  }
  test_support::DeviceProfileScope profile([](DeviceProfile& device) { device.systemVersion = "13.0"; });
  EXPECT_NE(window->windowScene(), nullptr);
  EXPECT_EQ(window->windowScene(), UIWindowScene::applicationScene());
}

TEST(UIWindowSceneTest, GeometryRequestTurnsTheKeyWindowWhereAllowedAndReportsWhereNot) {
  test_support::DeviceProfileScope profile;
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  auto controller = std::make_shared<UIViewController>();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  auto scene = window->windowScene();

  int errors = 0;
  // The default controller accepts landscape, so this error handler is expected never to run.
  scene->requestGeometryUpdate({UIInterfaceOrientationMaskLandscape}, [&](const ErrorPtr&) { ++errors; });
  // The geometry update and its handler are queued, so effectiveGeometry is checked only after the
  // pending work runs.
  test_support::pumpPending();
  EXPECT_EQ(scene->effectiveGeometry().interfaceOrientation, UIInterfaceOrientation::landscapeLeft);
  EXPECT_EQ(errors, 0);

  // Swapping the root changes the orientations the scene may take for the next request.
  window->setRootViewController(std::make_shared<PortraitOnlyController>());
  ErrorPtr refused;
  scene->requestGeometryUpdate({UIInterfaceOrientationMaskLandscape}, [&](const ErrorPtr& error) { refused = error; });
  test_support::pumpPending();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->domain(), UISceneErrorDomain);
  // After the refusal the scene reports portrait, the only orientation the new root allows.
  EXPECT_EQ(scene->effectiveGeometry().interfaceOrientation, UIInterfaceOrientation::portrait);
}
