#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Engagement/AnimatedImageViewProvider.h"
#include "platform/Engagement/EngagementClient.h"
#include "platform/Engagement/EngagementClientDelegate.h"
#include "platform/Engagement/InAppMessagePresenter.h"
#include "platform/Engagement/InAppMessagePresenterDelegate.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIApplicationDelegate.h"
#include "platform/UserNotifications/UNNotificationAction.h"
#include "platform/UserNotifications/UNNotificationSettings.h"
#include "platform/UserNotifications/UNUserNotificationCenterDelegate.h"

namespace veltaro {

// The app's side of the customer-engagement service: starts its client when an API key is stored,
// switches the user, asks for notification permission, installs notification categories, holds
// in-app messages until the script layer asks for them and decides which message URLs go to the
// script layer. Its process-wide values are guarded by one mutex, never held while calling out.
class BrazeManager : public platform::NSObject,
                     public platform::EngagementClientDelegate,
                     public platform::InAppMessagePresenterDelegate,
                     public platform::UNUserNotificationCenterDelegate {
 public:
  // User-defaults keys of the integration.
  static constexpr char kAppGroupKeyKey[] = "Braze.BRAZE_APP_GROUP_KEY_STRING";
  static constexpr char kIsChildProfileKey[] = "Braze.IS_CHILD_PROFILE";
  static constexpr char kUninitializedExternalIdKey[] = "Braze.UNINITIALIZED_EXTERNAL_ID";
  // Where the client talks to, and the hosts whose message URLs belong to the script layer.
  static constexpr char kEndpoint[] = "sdk.engagement.veltaro.com";
  static constexpr char kAppGroup[] = "group.com.veltaro.app";
  static constexpr char kWebPlayerHost[] = "watch.veltaro.com";
  static constexpr char kLinkRedirectHost[] = "link.veltaro.com";

  // The one manager, made on first use.
  static std::shared_ptr<BrazeManager> shared();
  // The client; none until configureMessagingSDK made one, and again after a key change.
  static platform::EngagementClientPtr client();
  // The Info entry "SubscribedResources" when it is a dictionary whose values are all strings.
  static std::optional<platform::Dictionary> subscribedResources();
  // The in-app message presenter; replaced by every setupInAppMessageUI.
  static platform::InAppMessagePresenterPtr inAppMessageUI();
  // Forgets the manager, the client and the presenter, as a new process starts; for relaunch tests.
  static void resetProcessState();

  // At launch, on the main thread: starts the client when a key was stored by an earlier run.
  void configureMessagingSDK();

  static void changeUser(const std::string& externalId, bool isChild);
  // Stores a new key; a different one wipes the current client, and the next launch starts with it.
  static void setBrazeAppGroupKey(const std::string& key);
  // Installs the notification categories with action titles translated from resource identifiers.
  static void updateSubscribedResources(const platform::Dictionary& translations);
  static void showPendingInAppMessage();
  static void openNotificationSettings();
  static void registerPushToken(const platform::Data& token);
  static void handleRemoteNotification(const platform::Dictionary& userInfo,
                                       const platform::UIApplicationDelegate::FetchCompletion& completion);
  static void requestPushAuthorization(const platform::UNNotificationSettings& settings);
  static void setupInAppMessageUI();
  static platform::UNNotificationActionPtr makeNotificationAction(const std::string& identifier,
                                                                  const std::string& title);
  // Views for in-app message images: a ".gif" file animates, any other file is a still image.
  static platform::AnimatedImageViewProvider animatedImageViewProvider();

  // The client asks whether it opens a message URL itself.
  bool shouldOpenURL(platform::EngagementClient& client, const platform::EngagementURLContext& context) override;
  // Every in-app message is held until the script layer asks for it.
  platform::InAppMessageDisplayChoice displayChoiceForMessage(platform::InAppMessagePresenter& presenter,
                                                              const platform::InAppMessage& message) override;
  void willPresentNotification(platform::UNUserNotificationCenter& center,
                               const platform::UNNotificationPtr& notification,
                               std::function<void(platform::UNNotificationPresentationOptions)> completion) override;
  void didReceiveNotificationResponse(platform::UNUserNotificationCenter& center,
                                      const platform::UNNotificationResponsePtr& response,
                                      std::function<void()> completion) override;
};

}  // namespace veltaro
