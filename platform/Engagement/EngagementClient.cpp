/*
 * Keeps the simulated client's state behind one mutex. Methods that call out (notification
 * completions, the presenter, the delegate) copy what they need under the lock and release it
 * before calling. enabled_ gates every recording path. wipeData sets wiped_, and setEnabled then
 * keeps the client off. In-app messages go to the presenter asynchronously on the main queue, and
 * message URLs pass through the delegate before they are recorded.
 */
#include "platform/Engagement/EngagementClient.h"

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {
namespace {

// A notification counts as the service's only when the entry under kEngagementPayloadKey exists
// and is a dictionary; a string or number under that key does not count.
bool carriesServicePayload(const Dictionary& userInfo) {
  const Value* payload = userInfo.find(kEngagementPayloadKey);
  return payload && payload->isDictionary();
}

}  // namespace

EngagementClient::EngagementClient(EngagementConfiguration configuration) : configuration_(std::move(configuration)) {}

bool EngagementClient::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void EngagementClient::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  // Nothing clears wiped_, so setEnabled(true) after wipeData leaves enabled_ false.
  enabled_ = enabled && !wiped_;
}

void EngagementClient::changeUser(const std::string& userId, std::optional<std::string> authSignature) {
  std::lock_guard lock(mutex_);
  // An empty id is dropped just like a call made while disabled: neither userId_ nor userChanges_
  // changes.
  if (!enabled_ || userId.empty()) return;
  userId_ = userId;
  userChanges_.push_back(userId);
}

std::optional<std::string> EngagementClient::userId() const {
  std::lock_guard lock(mutex_);
  return userId_;
}

void EngagementClient::wipeData() {
  std::lock_guard lock(mutex_);
  // Only the user id and device tokens are cleared here; userChanges_, handledNotifications_ and
  // openedURLs_ keep their entries.
  wiped_ = true;
  enabled_ = false;
  userId_.reset();
  deviceTokens_.clear();
}

bool EngagementClient::isWiped() const {
  std::lock_guard lock(mutex_);
  return wiped_;
}

std::shared_ptr<EngagementClientDelegate> EngagementClient::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void EngagementClient::setDelegate(const std::shared_ptr<EngagementClientDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

InAppMessagePresenterPtr EngagementClient::inAppMessagePresenter() const {
  std::lock_guard lock(mutex_);
  return presenter_;
}

void EngagementClient::setInAppMessagePresenter(InAppMessagePresenterPtr presenter) {
  std::lock_guard lock(mutex_);
  presenter_ = std::move(presenter);
}

void EngagementClient::registerDeviceToken(const Data& token) {
  std::lock_guard lock(mutex_);
  if (enabled_) deviceTokens_.push_back(token);
}

bool EngagementClient::handleBackgroundNotification(const Dictionary& userInfo,
                                                    const UIApplicationDelegate::FetchCompletion& completion) {
  {
    std::lock_guard lock(mutex_);
    // Returning inside the block unlocks the mutex, and completion runs only after the block
    // closes, so a completion that calls back into the client cannot deadlock on mutex_.
    if (!enabled_ || !carriesServicePayload(userInfo)) return false;
    handledNotifications_.push_back(userInfo);
  }
  completion(UIBackgroundFetchResult::newData);
  return true;
}

bool EngagementClient::handleUserNotification(const UNNotificationResponsePtr& response,
                                              const std::function<void()>& completion) {
  if (!response || !response->notification()) return false;
  const Dictionary& userInfo = response->notification()->content().userInfo;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_ || !carriesServicePayload(userInfo)) return false;
    handledNotifications_.push_back(userInfo);
  }
  completion();
  return true;
}

std::vector<UNNotificationCategoryPtr> EngagementClient::notificationCategories() {
  auto action = [](const char* identifier, const char* title, UNNotificationActionOptions options) {
    return UNNotificationAction::make(identifier, title, options);
  };
  return {
      UNNotificationCategory::make("engagement_accept_decline",
                                   {action("engagement_accept", "Accept", UNNotificationActionOptionForeground),
                                    action("engagement_decline", "Decline", UNNotificationActionOptionNone)},
                                   {}, UNNotificationCategoryOptionNone),
      UNNotificationCategory::make("engagement_more_info",
                                   {action("engagement_more_info", "More Info", UNNotificationActionOptionForeground)},
                                   {}, UNNotificationCategoryOptionNone),
  };
}

std::vector<std::string> EngagementClient::userChanges() const {
  std::lock_guard lock(mutex_);
  return userChanges_;
}

std::vector<Data> EngagementClient::deviceTokens() const {
  std::lock_guard lock(mutex_);
  return deviceTokens_;
}

std::vector<Dictionary> EngagementClient::handledNotifications() const {
  std::lock_guard lock(mutex_);
  return handledNotifications_;
}

void EngagementClient::receiveInAppMessage(InAppMessage message) {
  InAppMessagePresenterPtr presenter;
  {
    std::lock_guard lock(mutex_);
    // The presenter is copied under the lock, so setting a different presenter later does not
    // affect a message already queued.
    if (!enabled_) return;
    presenter = presenter_;
  }
  if (!presenter) return;
  // The message is moved into the block, so present runs later on the main queue rather than
  // before this method returns.
  DispatchQueue::main()->async([presenter, message = std::move(message)] { presenter->present(message); });
}

bool EngagementClient::receiveMessageURL(const URL& url) {
  if (!enabled()) return false;
  bool opensItself = true;
  // Without a delegate, or once the weak delegate has expired, the client opens the URL itself.
  // The context carries only the URL, so useWebView and isUniversalLink stay false.
  if (auto delegate = this->delegate()) opensItself = delegate->shouldOpenURL(*this, EngagementURLContext{url});
  if (!opensItself) return false;
  std::lock_guard lock(mutex_);
  // Only URLs the client opens itself are recorded, as absolute strings.
  openedURLs_.push_back(url.absoluteString());
  return true;
}

std::vector<std::string> EngagementClient::openedURLs() const {
  std::lock_guard lock(mutex_);
  return openedURLs_;
}

}  // namespace platform
