/*
 * Holds the engagement integration's process-wide values (manager, client, presenter) in one
 * leaked struct behind a mutex. The mutex is taken only to read or swap a pointer.
 * configureMessagingSDK builds the client from a stored key, registers the manager as delegate,
 * installs a presenter, replays a user switch stored while no client existed, and then requests
 * notification permission. The static entry points read the client on each call and, when it is
 * absent, do nothing or complete with a default. Delegate callbacks route selected message URLs to
 * the review prompt, the permission request or the script layer.
 */
#include "Veltaro/BrazeManager.h"

#include <mutex>

#include "Veltaro/BrazeReactModule.h"
#include "Veltaro/IOSStorage.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/ImageLoading/AnimatedImage.h"
#include "platform/ImageLoading/AnimatedImageView.h"
#include "platform/StoreKit/SKStoreReviewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UserNotifications/UNUserNotificationCenter.h"

namespace veltaro {
namespace {

using namespace platform;

struct ManagerState {
  std::mutex mutex;  // guards the three values, used from the main thread and the module's queue
  std::shared_ptr<BrazeManager> shared;
  EngagementClientPtr client;
  InAppMessagePresenterPtr inAppMessageUI;
};

ManagerState& managerState() {
  // Never deleted, like the other process-wide state, so it stays usable until the process exits.
  static auto* instance = new ManagerState;
  return *instance;
}

// Swaps the pointer only; callers already holding the earlier client keep it alive.
void setClient(EngagementClientPtr client) {
  std::lock_guard lock(managerState().mutex);
  managerState().client = std::move(client);
}

// The permission set used on both request paths; requestPushAuthorization adds provisional to it
// for users who have not decided.
constexpr UNAuthorizationOptions kFullAuthorization =
    UNAuthorizationOptionBadge | UNAuthorizationOptionSound | UNAuthorizationOptionAlert;

// Five actions, paired into three categories by updateSubscribedResources.
const char* const kActionIdentifiers[] = {"WATCH_NOW", "ADD_TO_MY_LIST", "REMIND_ME_LATER", "RENEW", "WATCH_TRAILER"};

std::string actionTitle(const std::string& identifier, const std::optional<Dictionary>& resources,
                        const Dictionary& translations) {
  const Value* resource = resources ? resources->find(identifier) : nullptr;
  if (!resource) return identifier;
  // Falls back to the identifier at each step: e.g. "RENEW" with resources {"RENEW": "renew_key"}
  // and translations {"renew_key": "Renew now"} gives "Renew now", and with no "renew_key"
  // translation gives "RENEW".
  return stringField(translations, resource->asString()).value_or(identifier);
}

// The image in a local file: animated for the extension "gif" exactly, still for any other.
std::shared_ptr<UIImage> imageReadFrom(const std::optional<URL>& url) {
  if (!url) return nullptr;
  if (url->pathExtension() == "gif") return AnimatedImage::animatedImageWithContentsOfFile(url->path());
  return UIImage::imageWithContentsOfFile(url->path());
}

void askForAuthorization(UNAuthorizationOptions options) {
  auto center = UNUserNotificationCenter::currentNotificationCenter();
  // The delegate is set before the request, so foreground notifications and responses reach the
  // manager; the request's outcome is ignored.
  center->setDelegate(BrazeManager::shared());
  center->requestAuthorization(options, [](bool, ErrorPtr) {});
}

}  // namespace

std::shared_ptr<BrazeManager> BrazeManager::shared() {
  std::lock_guard lock(managerState().mutex);
  // Created lazily under the lock, so concurrent first calls still share one manager.
  if (!managerState().shared) managerState().shared = std::make_shared<BrazeManager>();
  return managerState().shared;
}

std::optional<Dictionary> BrazeManager::subscribedResources() {
  auto value = Bundle::main()->objectForInfoDictionaryKey("SubscribedResources");
  if (!value || !value->isDictionary()) return std::nullopt;
  // A single non-string value rejects the whole entry, so actionTitle may treat every resource it
  // finds as a string.
  for (const auto& [identifier, resource] : value->asDictionary()) {
    if (!resource.isString()) return std::nullopt;
  }
  return value->asDictionary();
}

EngagementClientPtr BrazeManager::client() {
  std::lock_guard lock(managerState().mutex);
  return managerState().client;
}

InAppMessagePresenterPtr BrazeManager::inAppMessageUI() {
  std::lock_guard lock(managerState().mutex);
  return managerState().inAppMessageUI;
}

void BrazeManager::resetProcessState() {
  std::lock_guard lock(managerState().mutex);
  managerState().shared.reset();
  managerState().client.reset();
  managerState().inAppMessageUI.reset();
}

void BrazeManager::configureMessagingSDK() {
  auto storage = IOSStorage::shared();
  auto apiKey = storage->getString(kAppGroupKeyKey);
  // Without a stored key no client is made; client() stays empty and every entry point takes its
  // fallback.
  if (!apiKey) return;
  bool isChild = storage->defaults()->boolean(kIsChildProfileKey);

  EngagementConfiguration configuration{*apiKey, kEndpoint, 1, kAppGroup};
  auto client = std::make_shared<EngagementClient>(std::move(configuration));
  // A child profile keeps the client disabled.
  client->setEnabled(!isChild);
  // Stored before setupInAppMessageUI, which attaches the new presenter only to a client it can
  // read back.
  setClient(client);
  client->setDelegate(shared());
  setupInAppMessageUI();
  InAppMessagePresenter::setAnimatedImageViewProvider(animatedImageViewProvider());

  // A switch that changeUser stored before any client existed is removed and applied now, so it
  // runs once.
  if (auto externalId = storage->getString(kUninitializedExternalIdKey)) {
    storage->defaults()->removeObject(kUninitializedExternalIdKey);
    changeUser(*externalId, isChild);
  }
  UNUserNotificationCenter::currentNotificationCenter()->getNotificationSettings(
      [](UNNotificationSettings settings) { requestPushAuthorization(settings); });
}

void BrazeManager::setupInAppMessageUI() {
  auto presenter = std::make_shared<InAppMessagePresenter>();
  {
    std::lock_guard lock(managerState().mutex);
    // Replaces any earlier presenter; the lock is released before the presenter and the client are
    // called.
    managerState().inAppMessageUI = presenter;
  }
  presenter->setDelegate(shared());
  if (auto current = client()) current->setInAppMessagePresenter(presenter);
}

void BrazeManager::requestPushAuthorization(const UNNotificationSettings& settings) {
  // Undecided or ephemeral users also get the provisional option; users who have decided get the
  // plain set.
  bool undecided = settings.authorizationStatus == UNAuthorizationStatus::notDetermined ||
                   settings.authorizationStatus == UNAuthorizationStatus::ephemeral;
  askForAuthorization(undecided ? kFullAuthorization | UNAuthorizationOptionProvisional : kFullAuthorization);
  // Posted to the main queue because this runs from the notification-settings callback.
  DispatchQueue::main()->async([] { UIApplication::sharedApplication()->registerForRemoteNotifications(); });
}

void BrazeManager::changeUser(const std::string& externalId, bool isChild) {
  // An empty id is ignored entirely; the child flag is not stored either.
  if (externalId.empty()) return;
  auto defaults = IOSStorage::shared()->defaults();
  defaults->set(kIsChildProfileKey, isChild);
  auto current = client();
  if (!current) {
    // Kept for configureMessagingSDK, which applies it once a key yields a client.
    defaults->set(kUninitializedExternalIdKey, externalId);
    return;
  }
  // Enabled for the switch even for a child profile; the last step disables it again.
  current->setEnabled(true);
  current->changeUser(externalId);
  setupInAppMessageUI();
  current->setEnabled(!isChild);
}

void BrazeManager::setBrazeAppGroupKey(const std::string& key) {
  auto storage = IOSStorage::shared();
  auto stored = storage->getString(kAppGroupKeyKey);
  // With the same key nothing changes, and the client keeps its data.
  if (stored && *stored == key) return;
  if (auto current = client()) current->wipeData();
  // Until configureMessagingSDK runs again with the new key, client() is empty and the entry
  // points fall back.
  setClient(nullptr);
  storage->defaults()->set(kAppGroupKeyKey, key);
}

UNNotificationActionPtr BrazeManager::makeNotificationAction(const std::string& identifier, const std::string& title) {
  // Only REMIND_ME_LATER leaves the app in the background; the other actions bring it to the
  // foreground.
  auto options = identifier == "REMIND_ME_LATER" ? UNNotificationActionOptionNone : UNNotificationActionOptionForeground;
  return UNNotificationAction::make(identifier, title, options);
}

AnimatedImageViewProvider BrazeManager::animatedImageViewProvider() {
  return {
      [](const std::optional<URL>& url) -> UIViewPtr { return std::make_shared<AnimatedImageView>(imageReadFrom(url)); },
      [](const UIViewPtr& view, const std::optional<URL>& url) {
        // Views of any other type are left unchanged.
        if (auto imageView = std::dynamic_pointer_cast<AnimatedImageView>(view)) imageView->setImage(imageReadFrom(url));
      },
  };
}

void BrazeManager::updateSubscribedResources(const Dictionary& translations) {
  auto resources = subscribedResources();
  std::map<std::string, UNNotificationActionPtr> actions;
  for (const char* identifier : kActionIdentifiers) {
    actions[identifier] = makeNotificationAction(identifier, actionTitle(identifier, resources, translations));
  }
  auto category = [&](const char* identifier, const char* first, const char* second) {
    return UNNotificationCategory::make(identifier, {actions[first], actions[second]}, {},
                                        UNNotificationCategoryOptionNone);
  };
  // The client's own categories come first; the three added below each carry two actions from the
  // map.
  auto categories = EngagementClient::notificationCategories();
  categories.push_back(category("WATCH_NOW_OR_ADD_TO_MY_LIST", "WATCH_NOW", "ADD_TO_MY_LIST"));
  categories.push_back(category("ADD_TO_MY_LIST_OR_REMIND_ME_LATER", "ADD_TO_MY_LIST", "REMIND_ME_LATER"));
  categories.push_back(category("RENEW_OR_WATCH_TRAILER", "RENEW", "WATCH_TRAILER"));
  UNUserNotificationCenter::currentNotificationCenter()->setNotificationCategories(std::move(categories));
}

void BrazeManager::showPendingInAppMessage() {
  DispatchQueue::main()->async([] {
    // Runs on the main queue; with no presenter yet, nothing is shown. This is how messages held
    // by displayChoiceForMessage are shown.
    if (auto presenter = inAppMessageUI()) presenter->presentNext();
  });
}

void BrazeManager::openNotificationSettings() {
  auto url = URL::fromString(UIApplicationOpenSettingsURLString);
  // If the settings string does not parse as a URL, nothing happens.
  if (!url) return;
  DispatchQueue::main()->async([url = *url] { UIApplication::sharedApplication()->openURL(url, {}, nullptr); });
}

void BrazeManager::registerPushToken(const Data& token) {
  if (auto current = client()) current->registerDeviceToken(token);
}

void BrazeManager::handleRemoteNotification(const Dictionary& userInfo,
                                            const UIApplicationDelegate::FetchCompletion& completion) {
  auto current = client();
  // When the client does not take the notification, it is completed here with noData, so the
  // system always gets an answer.
  if (current && current->handleBackgroundNotification(userInfo, completion)) return;
  completion(UIBackgroundFetchResult::noData);
}

bool BrazeManager::shouldOpenURL(EngagementClient& client, const EngagementURLContext& context) {
  const std::string& text = context.url.absoluteString();
  // Compares the whole URL text; an absent Info entry never matches.
  if (stringField(Bundle::main()->infoDictionary(), "App_Rating_Trigger_Uri") == text) {
    SKStoreReviewController::requestReview();
    // Answering false stops the client from opening the URL itself.
    return false;
  }
  if (stringField(Bundle::main()->infoDictionary(), "Push_Primer_Campaign_Uri") == text) {
    // Unlike the launch path, this asks without the provisional option and registers right away.
    askForAuthorization(kFullAuthorization);
    UIApplication::sharedApplication()->registerForRemoteNotifications();
    return false;
  }
  auto host = context.url.host();
  // Web-player and link-redirect URLs are opened by the script layer instead.
  if (host == kWebPlayerHost || host == kLinkRedirectHost) {
    BrazeReactModule::openURL(context.url);
    return false;
  }
  return true;
}

InAppMessageDisplayChoice BrazeManager::displayChoiceForMessage(InAppMessagePresenter&, const InAppMessage&) {
  return InAppMessageDisplayChoice::later;
}

void BrazeManager::willPresentNotification(UNUserNotificationCenter&, const UNNotificationPtr&,
                                           std::function<void(UNNotificationPresentationOptions)> completion) {
  bool bannerAndList = UIDevice::currentDevice()->isSystemVersionAtLeast("14.0");
  // From 14.0 on, banner plus list is used; on older systems, alert.
  completion(bannerAndList ? UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList
                           : UNNotificationPresentationOptionAlert);
}

void BrazeManager::didReceiveNotificationResponse(UNUserNotificationCenter&, const UNNotificationResponsePtr& response,
                                                  std::function<void()> completion) {
  auto current = client();
  // Same pattern as handleRemoteNotification: completion runs here only when the client does not
  // take the response.
  if (current && current->handleUserNotification(response, completion)) return;
  completion();
}

}  // namespace veltaro
