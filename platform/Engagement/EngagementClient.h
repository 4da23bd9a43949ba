#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engagement/EngagementClientDelegate.h"
#include "platform/Engagement/EngagementConfiguration.h"
#include "platform/Engagement/InAppMessage.h"
#include "platform/Engagement/InAppMessagePresenter.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/UIKit/UIApplicationDelegate.h"
#include "platform/UserNotifications/UNNotificationCategory.h"
#include "platform/UserNotifications/UNNotificationResponse.h"

namespace platform {

// The key under which the engagement service puts its own data into a notification's payload.
inline constexpr char kEngagementPayloadKey[] = "engagement";

// The customer-engagement service's client, simulated: it records what the app tells it (user,
// push tokens, handled notifications) and lets tests deliver what the service would send (in-app
// messages, message URLs). A disabled client ignores every call; a wiped one stays disabled.
// Safe from any thread.
class EngagementClient : public NSObject {
 public:
  explicit EngagementClient(EngagementConfiguration configuration);

  const EngagementConfiguration& configuration() const { return configuration_; }

  bool enabled() const;
  void setEnabled(bool enabled);
  // Identifies the app's user to the service; ignored while disabled.
  void changeUser(const std::string& userId, std::optional<std::string> authSignature = std::nullopt);
  std::optional<std::string> userId() const;
  // Forgets the user and everything recorded, and disables the client for good.
  void wipeData();
  bool isWiped() const;

  // Held weakly.
  std::shared_ptr<EngagementClientDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<EngagementClientDelegate>& delegate);
  InAppMessagePresenterPtr inAppMessagePresenter() const;
  void setInAppMessagePresenter(InAppMessagePresenterPtr presenter);

  // The push token of the device; ignored while disabled.
  void registerDeviceToken(const Data& token);
  // Takes a background notification that carries the service's payload and calls completion;
  // answers false (and leaves completion alone) for any other notification or while disabled.
  bool handleBackgroundNotification(const Dictionary& userInfo, const UIApplicationDelegate::FetchCompletion& completion);
  // The same for the user's response to a notification.
  bool handleUserNotification(const UNNotificationResponsePtr& response, const std::function<void()>& completion);
  // The notification categories of the service's own messages.
  static std::vector<UNNotificationCategoryPtr> notificationCategories();

  // Simulation: the user ids the client accepted, oldest first.
  std::vector<std::string> userChanges() const;
  // Simulation: the push tokens the client accepted, oldest first.
  std::vector<Data> deviceTokens() const;
  // Simulation: the payloads of the notifications the client took, oldest first.
  std::vector<Dictionary> handledNotifications() const;
  // Simulation: the service sends an in-app message; an enabled client hands it to its presenter
  // on the main queue.
  void receiveInAppMessage(InAppMessage message);
  // Simulation: the user taps a message's link; the client asks its delegate and opens the URL
  // itself when the delegate lets it. Answers whether it opened it.
  bool receiveMessageURL(const URL& url);
  // Simulation: the URLs the client opened itself, oldest first.
  std::vector<std::string> openedURLs() const;

 private:
  const EngagementConfiguration configuration_;
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  bool enabled_ = true;
  bool wiped_ = false;
  std::optional<std::string> userId_;
  std::weak_ptr<EngagementClientDelegate> delegate_;
  InAppMessagePresenterPtr presenter_;
  std::vector<std::string> userChanges_;
  std::vector<Data> deviceTokens_;
  std::vector<Dictionary> handledNotifications_;
  std::vector<std::string> openedURLs_;
};

using EngagementClientPtr = std::shared_ptr<EngagementClient>;

}  // namespace platform
