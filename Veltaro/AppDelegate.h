#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/URLSessionConfiguration.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptRootView.h"
#include "platform/UIKit/UIApplicationDelegate.h"
#include "platform/UIKit/UIInterfaceOrientation.h"
#include "platform/UIKit/UIResponder.h"
#include "platform/UIKit/UIWindow.h"

namespace veltaro {

// Brings up the native layer in one launch handler and answers the system afterwards. Main thread.
class AppDelegate : public platform::UIResponder, public platform::UIApplicationDelegate {
 public:
  // Every orientation but upside-down portrait.
  static constexpr platform::UIInterfaceOrientationMask kDefaultOrientations = 30;

  // Milliseconds since 1970 at the start of the launch handler; 0 before the first launch.
  static double launchTime();

  // The app's one window, made by the launch handler.
  std::shared_ptr<platform::UIWindow> window;
  // Answered to the system for every window; changed by the screen module on the main queue.
  platform::UIInterfaceOrientationMask supportedOrientations = kDefaultOrientations;

  bool applicationDidFinishLaunchingWithOptions(platform::UIApplication& application,
                                                const std::optional<platform::Dictionary>& launchOptions) override;
  std::optional<platform::UIInterfaceOrientationMask> applicationSupportedInterfaceOrientationsForWindow(
      platform::UIApplication& application, const std::shared_ptr<platform::UIWindow>& window) override;
  bool applicationContinueUserActivity(platform::UIApplication& application,
                                       const platform::NSUserActivityPtr& activity,
                                       RestorationHandler restorationHandler) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::UIApplication& application,
                                                                   const platform::Data& deviceToken) override;
  void applicationDidReceiveRemoteNotification(platform::UIApplication& application,
                                               const platform::Dictionary& userInfo,
                                               FetchCompletion completion) override;

  // The launch sequence; answers false only when the script file is missing.
  bool launchApplication(const std::optional<platform::Dictionary>& launchOptions);
  // The script host's view made at launch; none before.
  std::shared_ptr<platform::ScriptRootView> rootView() const { return rootView_; }

  // The "user-agent" header of the host's requests, built afresh on every call, on any thread.
  static std::string buildUserAgent();
  // A new default configuration whose only additional header is "user-agent"; the host's provider.
  static platform::URLSessionConfigurationPtr makeURLSessionConfiguration();

 private:
  std::shared_ptr<platform::ScriptRootView> rootView_;
};

}  // namespace veltaro
