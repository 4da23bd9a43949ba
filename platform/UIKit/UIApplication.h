#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/URL.h"
#include "platform/UIKit/UIApplicationDelegate.h"
#include "platform/UIKit/UIInterfaceOrientation.h"
#include "platform/UIKit/UIPress.h"
#include "platform/UIKit/UIResponder.h"

namespace platform {

class UIWindow;

// The URL that opens the app's page in the system settings.
inline constexpr char UIApplicationOpenSettingsURLString[] = "app-settings:";
// The launch-options key of the URL the app was opened with.
inline constexpr char UIApplicationLaunchOptionsURLKey[] = "UIApplicationLaunchOptionsURLKey";

enum class UIApplicationState { active, inactive, background };

// The running application: its delegate, its windows, remote notifications and URLs it opens. The
// system side (the push service, other apps, the user quitting) is simulated with the controls below.
class UIApplication : public UIResponder {
 public:
  using OpenURLCompletion = std::function<void(bool success)>;

  static std::shared_ptr<UIApplication> sharedApplication();

  UIApplicationDelegatePtr delegate() const;
  void setDelegate(UIApplicationDelegatePtr delegate);
  UIApplicationState applicationState() const;
  std::shared_ptr<UIWindow> keyWindow() const;

  // Asks the push service for a device token; the delegate hears of it on the main queue.
  void registerForRemoteNotifications();
  bool isRegisteredForRemoteNotifications() const;

  // Hands url to the app that opens it; completion (optional) runs on the main queue.
  void openURL(const URL& url, const Dictionary& options, OpenURLCompletion completion);

  // The orientations the system allows for window: the delegate's answer, else all but upside-down.
  UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(const std::shared_ptr<UIWindow>& window);

  // The delegate, when it takes part in the responder chain.
  std::shared_ptr<UIResponder> nextResponder() const override;

  // Simulation: hardware key presses of one phase, delivered to the key window's top controller.
  void sendPresses(UIPressPhase phase, const UIPressSet& presses);
  // Simulation: the URLs the app asked to open, oldest first.
  std::vector<std::string> openedURLs() const;
  // Simulation: registrations answered with error instead of a token while it is set.
  void setRemoteNotificationRegistrationError(ErrorPtr error);
  // Simulation: the token the push service hands this device.
  Data remoteNotificationDeviceToken() const;
  // Simulation: the push service delivers a background notification.
  void receiveRemoteNotification(Dictionary userInfo, UIApplicationDelegate::FetchCompletion completion);
  // Simulation: another app opens url in this one; answers the delegate's answer, false when it has none.
  bool openIncomingURL(const URL& url, const Dictionary& options = {});
  // Simulation: the user continues activity in this app; answers the delegate's answer.
  bool continueUserActivity(const NSUserActivityPtr& activity,
                            UIApplicationDelegate::RestorationHandler restorationHandler = nullptr);
  // Simulation: launch finished and the app became active, as UIApplicationMain does.
  bool finishLaunching(const std::optional<Dictionary>& launchOptions = std::nullopt);
  // Simulation: the user quits the app: the delegate hears it and the main run loop stops.
  void terminate();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  UIApplicationDelegatePtr delegate_;
  UIApplicationState state_ = UIApplicationState::inactive;
  bool registeredForRemoteNotifications_ = false;
  ErrorPtr registrationError_;
  Data deviceToken_;
  std::vector<std::string> openedURLs_;
};

// Runs the application: removes what killed runs' atomic writes and downloads left in the home,
// makes the delegate, finishes launching on the main queue and serves the main run loop until the
// application terminates. Call it on the main thread; answers 0.
int UIApplicationMain(int argc, char** argv, std::function<UIApplicationDelegatePtr()> makeDelegate);

}  // namespace platform
