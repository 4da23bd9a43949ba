/*
 * Asks the shared application for its key window and returns that window's top view controller, or
 * none without a window.
 */
#include "platform/ScriptHost/TopPresentedViewController.h"

#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIViewControllerPtr topPresentedViewController() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->topViewController() : nullptr;
}

}  // namespace platform
