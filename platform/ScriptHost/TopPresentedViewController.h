#pragma once

#include "platform/UIKit/UIViewController.h"

namespace platform {

// The key window's root view controller, followed through the controllers it presents to the last
// one not being dismissed; none without a key window. Main thread.
UIViewControllerPtr topPresentedViewController();

}  // namespace platform
