/*
 * Holds the key-window reference and derives what the system shows from the window's controllers.
 * topViewController starts at the root and follows presented controllers. refreshSystemAppearance
 * then follows the child-for-status-bar and child-for-home-indicator links from there. The allowed
 * orientations are the application's mask for this window intersected with the top controller's
 * mask, and a caller's mask narrows them further.
 */
#include "platform/UIKit/UIWindow.h"

#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"

namespace platform {
namespace {

// Main thread only, like every window.
std::weak_ptr<UIWindow>& keyWindowReference() {
  // Weak, so once its last owner releases the key window, keyWindow returns null.
  static std::weak_ptr<UIWindow> window;
  return window;
}

}  // namespace

// New windows start hidden until makeKeyAndVisible.
UIWindow::UIWindow(CGRect frame) : UIView(frame) { setHidden(true); }

void UIWindow::setRootViewController(UIViewControllerPtr controller) {
  // Only a loaded view is removed; calling view() on an unloaded one would load it just to discard
  // it.
  if (rootViewController_ && rootViewController_->isViewLoaded()) rootViewController_->view()->removeFromSuperview();
  rootViewController_ = std::move(controller);
  if (rootViewController_) {
    auto content = rootViewController_->view();
    content->setFrame(bounds());
    addSubview(content);
  }
  // Both answers are read again after a root change, because topViewController starts at the root.
  refreshSystemAppearance();
  updateInterfaceOrientation();
}

void UIWindow::makeKeyAndVisible() {
  setHidden(false);
  // Making another window key replaces the reference; the previous window stays visible.
  keyWindowReference() = std::static_pointer_cast<UIWindow>(shared_from_this());
  refreshSystemAppearance();
}

bool UIWindow::isKeyWindow() const { return keyWindowReference().lock().get() == this; }

std::shared_ptr<UIWindow> UIWindow::keyWindow() { return keyWindowReference().lock(); }

UIViewControllerPtr UIWindow::topViewController() const {
  auto top = rootViewController_;
  // The walk stops below a controller being dismissed, so its presenter answers while the
  // dismissal is queued.
  while (top && top->presentedViewController() && !top->presentedViewController()->isBeingDismissed()) {
    top = top->presentedViewController();
  }
  return top;
}

void UIWindow::refreshSystemAppearance() {
  auto top = topViewController();
  // Without a root, the previous answers stay.
  if (!top) return;
  auto statusBarOwner = top;
  while (auto child = statusBarOwner->childViewControllerForStatusBarHidden()) statusBarOwner = child;
  auto homeIndicatorOwner = top;
  while (auto child = homeIndicatorOwner->childViewControllerForHomeIndicatorAutoHidden()) homeIndicatorOwner = child;
  statusBarHidden_ = statusBarOwner->prefersStatusBarHidden();
  homeIndicatorAutoHidden_ = homeIndicatorOwner->prefersHomeIndicatorAutoHidden();
}

UIInterfaceOrientationMask UIWindow::allowedOrientations() {
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  UIInterfaceOrientationMask allowed = UIApplication::sharedApplication()->supportedInterfaceOrientationsForWindow(self);
  // Without a top controller, only the application's mask counts.
  if (auto top = topViewController()) allowed &= top->supportedInterfaceOrientations();
  return allowed;
}

void UIWindow::updateInterfaceOrientation() { turnInterfaceWithin(UIInterfaceOrientationMaskAll); }

bool UIWindow::turnInterfaceWithin(UIInterfaceOrientationMask mask) {
  UIInterfaceOrientationMask allowed = allowedOrientations() & mask;
  auto isAllowed = [allowed](UIInterfaceOrientation orientation) {
    // Example: with allowed 26, portrait (1) tests bit 2 and passes, and portraitUpsideDown (2)
    // tests bit 4 and fails.
    return (allowed & (UIInterfaceOrientationMask{1} << static_cast<int>(orientation))) != 0;
  };
  auto device = static_cast<int64_t>(UIDevice::currentDevice()->orientation());
  // A device value outside 1 to 4 is no interface orientation here and falls through to the
  // current one.
  if (device >= 1 && device <= 4 && isAllowed(static_cast<UIInterfaceOrientation>(device))) {
    interfaceOrientation_ = static_cast<UIInterfaceOrientation>(device);
    return true;
  }
  if (isAllowed(interfaceOrientation_)) return true;
  // Fallback order puts portrait first and upside down last.
  for (auto candidate : {UIInterfaceOrientation::portrait, UIInterfaceOrientation::landscapeLeft,
                         UIInterfaceOrientation::landscapeRight, UIInterfaceOrientation::portraitUpsideDown}) {
    if (isAllowed(candidate)) {
      interfaceOrientation_ = candidate;
      return true;
    }
  }
  // No orientation fits, so interfaceOrientation_ keeps its old value.
  return false;
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

std::shared_ptr<UIWindow> UIWindow::window() const {
  // A window is its own window; const_pointer_cast drops the const that shared_from_this has in a
  // const method.
  return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<NSObject>(shared_from_this()));
}

}  // namespace platform
