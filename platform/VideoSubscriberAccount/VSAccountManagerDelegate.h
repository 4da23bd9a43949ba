#pragma once

#include <memory>
#include <string>

#include "platform/UIKit/UIViewController.h"

namespace platform {

class VSAccountManager;

// The app's part in the system's TV-provider screens. Called on a thread of the manager's choosing.
class VSAccountManagerDelegate {
 public:
  virtual ~VSAccountManagerDelegate() = default;
  // Show controller (the sign-in screen) now.
  virtual void accountManagerPresentViewController(VSAccountManager& manager,
                                                   const std::shared_ptr<UIViewController>& controller) = 0;
  // Take controller away.
  virtual void accountManagerDismissViewController(VSAccountManager& manager,
                                                   const std::shared_ptr<UIViewController>& controller) = 0;
  // Whether the user may sign in with this provider; yes when the delegate does not say.
  virtual bool accountManagerShouldAuthenticateAccountProviderWithIdentifier(VSAccountManager& manager,
                                                                              const std::string& identifier) {
    return true;
  }
};

}  // namespace platform
