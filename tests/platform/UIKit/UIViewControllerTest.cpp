/*
 * Tests view controllers hosted in a key window: the root view's frame and responder chain, modal
 * presentation and dismissal, and the status bar and home indicator preferences. The window
 * applies those preferences only when a controller asks for an update. WindowFixture builds a 375
 * by 812 window with a FlagController as root and makes it key and visible.
 */
#include "platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

#include "platform/UIKit/UIWindow.h"
#include "tests/support/MainLoop.h"

using namespace platform;

namespace {

// Answers the status bar and home indicator queries from plain fields that the tests flip.
class FlagController : public UIViewController {
 public:
  bool statusBarHidden = false;
  bool homeIndicatorHidden = false;
  bool prefersStatusBarHidden() const override { return statusBarHidden; }
  bool prefersHomeIndicatorAutoHidden() const override { return homeIndicatorHidden; }
};

struct WindowFixture {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 812));
  std::shared_ptr<FlagController> root = std::make_shared<FlagController>();
  WindowFixture() {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
};

}  // namespace

TEST(UIViewControllerTest, RootViewFillsTheKeyWindowAndLeadsTheResponderChainToIt) {
  WindowFixture fixture;
  EXPECT_TRUE(fixture.window->isKeyWindow());
  EXPECT_EQ(UIWindow::keyWindow(), fixture.window);
  EXPECT_EQ(fixture.root->view()->frame(), CGRect::make(0, 0, 375, 812));
  EXPECT_EQ(fixture.root->view()->nextResponder(), fixture.root);
  // The responder chain runs from the root view to its controller and then to the window.
  EXPECT_EQ(fixture.root->nextResponder(), fixture.window);
}

TEST(UIViewControllerTest, PresentedControllerStaysTopUntilTheDismissalIsServed) {
  WindowFixture fixture;
  auto modal = std::make_shared<UIViewController>();
  bool presented = false;
  // Presenting sets presentedViewController, attaches the modal's view to the window and makes the
  // modal the top controller at once. The completion runs later on the main loop, so the wait
  // below checks for it.
  fixture.root->presentViewController(modal, true, [&] { presented = true; });
  EXPECT_EQ(fixture.root->presentedViewController(), modal);
  EXPECT_EQ(modal->view()->window(), fixture.window);
  EXPECT_EQ(fixture.window->topViewController(), modal);

  auto second = std::make_shared<UIViewController>();
  fixture.root->presentViewController(second, true);
  // While the modal is shown, presenting a second controller is ignored and the first one stays.
  EXPECT_EQ(fixture.root->presentedViewController(), modal) << "a presenting controller refuses a second";

  bool dismissed = false;
  // Dismissal returns the top to the root at once. The presentation links and the modal view's
  // window clear only after the main loop has served the dismissal, which is why the pump comes
  // before those checks.
  modal->dismissViewControllerAnimated(true, [&] { dismissed = true; });
  EXPECT_TRUE(modal->isBeingDismissed());
  EXPECT_EQ(fixture.window->topViewController(), fixture.root);
  ASSERT_TRUE(test_support::pumpUntil([&] { return presented && dismissed; }));
  EXPECT_EQ(fixture.root->presentedViewController(), nullptr);
  EXPECT_EQ(modal->presentingViewController(), nullptr);
  EXPECT_EQ(modal->view()->window(), nullptr);
}

TEST(UIViewControllerTest, SystemAppliesStatusBarAndHomeIndicatorAnswersOnlyWhenAsked) {
  WindowFixture fixture;
  fixture.root->statusBarHidden = true;
  fixture.root->homeIndicatorHidden = true;
  EXPECT_FALSE(fixture.window->statusBarHidden());

  fixture.root->setNeedsStatusBarAppearanceUpdate();
  EXPECT_TRUE(fixture.window->statusBarHidden());
  fixture.root->setNeedsUpdateOfHomeIndicatorAutoHidden();
  EXPECT_TRUE(fixture.window->homeIndicatorAutoHidden());

  // Presenting makes the window ask the presented controller instead. Its default answer shows the
  // status bar again, without any update call.
  fixture.root->presentViewController(std::make_shared<UIViewController>(), false);
  EXPECT_FALSE(fixture.window->statusBarHidden()) << "the presented controller answers now";
}
