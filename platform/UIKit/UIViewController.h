#pragma once

#include <functional>
#include <memory>

#include "platform/UIKit/UIInterfaceOrientation.h"
#include "platform/UIKit/UIResponder.h"
#include "platform/UIKit/UIView.h"

namespace platform {

enum class UIModalPresentationStyle { fullScreen, pageSheet, formSheet, overFullScreen, automatic };

// Manages one view and the controllers it presents. Used on the main thread only.
class UIViewController : public UIResponder {
 public:
  using Completion = std::function<void()>;

  // The controller's view, made by loadView on first use.
  UIViewPtr view();
  void setView(UIViewPtr view);
  bool isViewLoaded() const { return view_ != nullptr; }

  // Presents controller over this one: it is the presented controller at once, its view joins this
  // one's window, and completion runs on the main queue. A controller already presenting refuses.
  void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                             Completion completion = nullptr);
  // Dismisses the controller this one presents, or else this one from its presenter. The controller
  // is being dismissed until the main queue serves the dismissal, which then runs completion.
  void dismissViewControllerAnimated(bool animated, Completion completion = nullptr);
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
  bool isBeingDismissed() const { return beingDismissed_; }
  UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }

  // The system's questions about the status bar and the home indicator.
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
  // A child whose answer counts instead of this controller's; none: this controller answers.
  virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
  virtual std::shared_ptr<UIViewController> childViewControllerForHomeIndicatorAutoHidden() const {
    return nullptr;
  }
  // Ask the system to read the answers again; it applies them when this controller's view is in a window.
  void setNeedsStatusBarAppearanceUpdate();
  void setNeedsUpdateOfHomeIndicatorAutoHidden();

  // The orientations this controller's interface supports.
  virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMaskAllButUpsideDown;
  }
  // Ask the system to read the supported orientations again and turn the interface if needed.
  void setNeedsUpdateOfSupportedInterfaceOrientations();
  // Turns the key window's interface towards the device's orientation where allowed.
  static void attemptRotationToDeviceOrientation();

  // The superview of this controller's view, else the presenting controller.
  std::shared_ptr<UIResponder> nextResponder() const override;

 protected:
  // Makes the view when it is first asked for; a plain view by default.
  virtual void loadView();
  virtual void viewDidLoad() {}

 private:
  void finishDismissal(Completion completion);
  void refreshWindowAppearance();

  UIViewPtr view_;
  std::shared_ptr<UIViewController> presented_;
  std::weak_ptr<UIViewController> presenting_;
  bool beingDismissed_ = false;
  UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::automatic;
};

using UIViewControllerPtr = std::shared_ptr<UIViewController>;

}  // namespace platform
