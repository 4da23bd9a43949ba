#pragma once

#include <functional>

#include "platform/UIKit/UIViewController.h"

namespace platform {

// The system's TV-provider sign-in screen, shown by the app through its account-manager delegate.
// The user acts on it once it is on screen. Main thread.
class VSSignInViewController : public UIViewController {
 public:
  // onScreen runs on the main queue once, when the screen's view first enters a window.
  explicit VSSignInViewController(std::function<void()> onScreen) : onScreen_(std::move(onScreen)) {}

 protected:
  void loadView() override;

 private:
  std::function<void()> onScreen_;
};

}  // namespace platform
