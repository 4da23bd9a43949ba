#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIInterfaceOrientation.h"

namespace platform {

class UIApplication;
class UIWindow;

// Result of a background fetch started by a notification.
enum class UIBackgroundFetchResult : int64_t { newData = 0, noData = 1, failed = 2 };

// The application's answers to the system, all on the main thread. A message the delegate does not
// answer keeps the default, which is what the system does without a delegate.
class UIApplicationDelegate {
 public:
  using RestorationHandler = std::function<void(std::vector<NSObjectPtr>)>;
  using FetchCompletion = std::function<void(UIBackgroundFetchResult)>;

  virtual ~UIApplicationDelegate() = default;

  // Launch has finished; options is none for a plain launch. Answers whether launch succeeded.
  virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                        const std::optional<Dictionary>& launchOptions) {
    return true;
  }
  // The orientations allowed for window; none: those of the application's configuration.
  virtual std::optional<UIInterfaceOrientationMask> applicationSupportedInterfaceOrientationsForWindow(
      UIApplication& application, const std::shared_ptr<UIWindow>& window) {
    return std::nullopt;
  }

  virtual void applicationWillResignActive(UIApplication& application) {}
  virtual void applicationDidEnterBackground(UIApplication& application) {}
  virtual void applicationWillEnterForeground(UIApplication& application) {}
  virtual void applicationDidBecomeActive(UIApplication& application) {}
  virtual void applicationWillTerminate(UIApplication& application) {}

  // A URL opened the app; none: the delegate does not answer this message.
  virtual std::optional<bool> applicationOpenURL(UIApplication& application, const URL& url,
                                                 const Dictionary& options) {
    return std::nullopt;
  }
  // The user continues an activity in the app; answers whether the app takes it.
  virtual bool applicationContinueUserActivity(UIApplication& application, const NSUserActivityPtr& activity,
                                               RestorationHandler restorationHandler) {
    return false;
  }

  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                           const Data& deviceToken) {}
  virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& application,
                                                                           const ErrorPtr& error) {}
  // A background notification arrived; completion must be called once with the fetch result.
  virtual void applicationDidReceiveRemoteNotification(UIApplication& application, const Dictionary& userInfo,
                                                       FetchCompletion completion) {
    completion(UIBackgroundFetchResult::noData);
  }
};

using UIApplicationDelegatePtr = std::shared_ptr<UIApplicationDelegate>;

}  // namespace platform
