#pragma once

#include <memory>

#include "platform/UIKit/UIView.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindowScene.h"

namespace platform {

// The view at the root of a view tree, shown on the screen. Used on the main thread only.
class UIWindow : public UIView {
 public:
  explicit UIWindow(CGRect frame);

  UIViewControllerPtr rootViewController() const { return rootViewController_; }
  // Installs controller's view as the window's content, filling the window.
  void setRootViewController(UIViewControllerPtr controller);

  // Shows the window and makes it the one that receives key presses.
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  // The window made key last, while it lives.
  static std::shared_ptr<UIWindow> keyWindow();

  // The controller whose answers the system applies: the root, followed through presented ones.
  UIViewControllerPtr topViewController() const;
  // What the system shows, as last read from the controllers.
  bool statusBarHidden() const { return statusBarHidden_; }
  bool homeIndicatorAutoHidden() const { return homeIndicatorAutoHidden_; }
  // Reads the status-bar and home-indicator answers of the controllers again.
  void refreshSystemAppearance();

  // The orientation the window's interface is shown in.
  UIInterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
  // Turns the interface to the device's orientation when the application and the top controller
  // allow it, else keeps it when allowed, else turns it to the first allowed orientation.
  void updateInterfaceOrientation();
  // Turns the interface to an orientation of mask that the application and the top controller allow:
  // the device's, else the current one, else the first allowed; false when mask allows none.
  bool turnInterfaceWithin(UIInterfaceOrientationMask mask);
  // The scene the window belongs to; none on a system before 13.
  UIWindowScenePtr windowScene() const { return UIWindowScene::applicationScene(); }

  // The application.
  std::shared_ptr<UIResponder> nextResponder() const override;

  std::shared_ptr<UIWindow> window() const override;

 private:
  // The orientations the application and the top controller allow now.
  UIInterfaceOrientationMask allowedOrientations();

  UIViewControllerPtr rootViewController_;
  bool statusBarHidden_ = false;
  bool homeIndicatorAutoHidden_ = false;
  UIInterfaceOrientation interfaceOrientation_ = UIInterfaceOrientation::portrait;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;

}  // namespace platform
