#include "platform/ScriptHost/TopPresentedViewController.h"

#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIViewControllerPtr topPresentedViewController() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto controller = window ? window->rootViewController() : nullptr;
  while (controller) {
    auto presented = controller->presentedViewController();
    if (!presented || presented->isBeingDismissed()) break;
    controller = presented;
  }
  return controller;
}

}  // namespace platform
