/*
 * Exercises BrazeManager the way the app uses it. At each launch, configureMessagingSDK builds an
 * engagement client only if user defaults hold a key, and script calls through BrazeReactModule
 * change the key, the user and the resources between launches. AppInstallation gives each test a
 * fresh home that relaunch restarts. Most checks pump the main loop because permission requests,
 * in-app message delivery and notification presentation happen there. Later tests cover how
 * message URLs are routed, how held in-app messages are shown, how push data is handed over,
 * notification categories, and the animated image views the manager supplies to the message
 * presenter.
 */
#include "Veltaro/BrazeManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Veltaro/BrazeReactModule.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/ImageLoading/AnimatedImage.h"
#include "platform/ImageLoading/AnimatedImageView.h"
#include "platform/StoreKit/SKStoreReviewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UserNotifications/UNUserNotificationCenter.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::BrazeManager;

namespace {

constexpr char kApiKey[] = "api-key-5f2c9e";
constexpr char kUserId[] = "user-7d41";

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

std::shared_ptr<UNUserNotificationCenter> center() { return UNUserNotificationCenter::currentNotificationCenter(); }

// Stands for the launch step; a key stored after this call only takes effect at the next call.
void configureAtLaunch() { BrazeManager::shared()->configureMessagingSDK(); }

// A launch with a stored key: the client exists afterwards.
EngagementClientPtr launchWithKey(test_support::AppInstallation& app, bool isChild = false) {
  // The key and the child flag are stored before relaunch so configureAtLaunch finds them. The
  // returned client is null if none was built.
  defaults()->set(BrazeManager::kAppGroupKeyKey, std::string(kApiKey));
  defaults()->set(BrazeManager::kIsChildProfileKey, isChild);
  app.relaunch();
  configureAtLaunch();
  return BrazeManager::client();
}

// A file URL of data written into the installation's home under name.
URL imageFile(const test_support::AppInstallation& app, const std::string& name, const Data& data) {
  auto path = app.home() + "/" + name;
  // A non-null error from the write fails the current test.
  EXPECT_EQ(FileManager::defaultManager().write(path, data, true), nullptr);
  return URL::fileURLWithPath(path);
}

AnimatedImageViewPtr makeImageView(const std::optional<URL>& url) {
  // Yields null when the provider's view is not an AnimatedImageView, which the tests assert
  // against.
  return std::dynamic_pointer_cast<AnimatedImageView>(BrazeManager::animatedImageViewProvider().makeView(url));
}

}  // namespace

TEST(BrazeManagerTest, FirstLaunchStartsNothingAndTheKeyAndUserGivenThenStartTheClientNextLaunch) {
  test_support::AppInstallation app;
  test_support::LogCapture log;
  {
    test_support::ScriptHostDriver driver;
    configureAtLaunch();
    // Without a stored key, neither a client nor an in-app message UI exists.
    EXPECT_EQ(BrazeManager::client(), nullptr);
    EXPECT_EQ(BrazeManager::inAppMessageUI(), nullptr);
    driver.callAndWait("BrazeReactModule", "setBrazeAppGroupKey", {kApiKey});
    driver.callAndWait("BrazeReactModule", "changeUser", {kUserId, false});
    EXPECT_EQ(BrazeManager::client(), nullptr) << "a new key takes effect at the next configureAtLaunch";
    // A user given before any client exists is parked under the uninitialized external id key.
    EXPECT_EQ(defaults()->string(BrazeManager::kUninitializedExternalIdKey), kUserId);
  }
  test_support::pumpPending();
  // No client was made, so no notification permission was asked for.
  EXPECT_TRUE(center()->authorizationRequests().empty());

  app.relaunch();
  test_support::ScriptHostDriver driver;
  configureAtLaunch();
  auto client = BrazeManager::client();
  ASSERT_NE(client, nullptr);
  // The client is built from the stored key plus a fixed endpoint, log level 1 and the push app
  // group.
  EXPECT_EQ(client->configuration().apiKey, kApiKey);
  EXPECT_EQ(client->configuration().endpoint, BrazeManager::kEndpoint);
  EXPECT_EQ(client->configuration().logLevel, 1);
  EXPECT_EQ(client->configuration().pushAppGroup, BrazeManager::kAppGroup);
  EXPECT_TRUE(client->enabled());
  // The parked user is applied once to the new client and then removed from defaults.
  EXPECT_EQ(client->userChanges(), std::vector<std::string>{kUserId});
  EXPECT_EQ(client->inAppMessagePresenter(), BrazeManager::inAppMessageUI());
  EXPECT_FALSE(defaults()->object(BrazeManager::kUninitializedExternalIdKey));
  ASSERT_TRUE(test_support::pumpUntil([] { return !center()->authorizationRequests().empty(); }));
  // Permission is requested once with a fixed option set, and the manager becomes the notification
  // center's delegate.
  EXPECT_EQ(center()->authorizationRequests(), std::vector<UNAuthorizationOptions>{71});
  EXPECT_EQ(center()->delegate(), BrazeManager::shared());

  // Neither the key nor the user ID may appear in the log. The defaults file must be readable and
  // writable by its owner only.
  EXPECT_FALSE(log.contains(kApiKey)) << log.allText();
  EXPECT_FALSE(log.contains(kUserId)) << log.allText();
  struct stat file;
  ASSERT_EQ(stat(defaults()->plistPath().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600);
}

TEST(BrazeManagerTest, LaterLaunchAsksForFullPermissionOnceTheUserDecided) {
  test_support::AppInstallation app;
  // An earlier request stands for a user who has already answered. The next launch then asks again
  // with the same options, making two requests in all.
  center()->requestAuthorization(7, nullptr);
  launchWithKey(app);
  ASSERT_TRUE(test_support::pumpUntil([] { return center()->authorizationRequests().size() == 2; }));
  EXPECT_EQ(center()->authorizationRequests()[1], 7u);
}

TEST(BrazeManagerTest, ChildProfileLeavesTheClientDisabledAfterEveryConfigurationAndUserChange) {
  test_support::AppInstallation app;
  auto client = launchWithKey(app, true);
  ASSERT_NE(client, nullptr);
  // The stored child flag is true, so the client starts disabled.
  EXPECT_FALSE(client->enabled());

  // Changing to a non-child user enables the client. A child user still becomes the current user
  // but disables the client again.
  BrazeManager::changeUser("adult", false);
  EXPECT_TRUE(client->enabled());
  BrazeManager::changeUser("kid", true);
  EXPECT_FALSE(client->enabled());
  EXPECT_EQ(client->userChanges(), (std::vector<std::string>{"adult", "kid"})) << "a child user is still set";

  // An empty user ID is ignored: the stored child flag and the disabled client stay as they were.
  BrazeManager::changeUser("", false);
  EXPECT_TRUE(defaults()->boolean(BrazeManager::kIsChildProfileKey)) << "an empty user changes nothing";
  EXPECT_FALSE(client->enabled());
}

TEST(BrazeManagerTest, SameKeyKeepsTheClientAndAnotherKeyWipesIt) {
  test_support::AppInstallation app;
  auto client = launchWithKey(app);
  // Setting the same key keeps the existing client.
  BrazeManager::setBrazeAppGroupKey(kApiKey);
  EXPECT_EQ(BrazeManager::client(), client);

  // A different key wipes the client, clears it, and stores the new key for the next launch.
  BrazeManager::setBrazeAppGroupKey("another-key");
  EXPECT_EQ(BrazeManager::client(), nullptr);
  EXPECT_TRUE(client->isWiped());
  EXPECT_EQ(defaults()->string(BrazeManager::kAppGroupKeyKey), "another-key");

  // With no client, a user change is parked in defaults again.
  BrazeManager::changeUser(kUserId, false);
  EXPECT_EQ(defaults()->string(BrazeManager::kUninitializedExternalIdKey), kUserId);
}

TEST(BrazeManagerTest, MessageURLsAreRoutedByTriggerAndHost) {
  test_support::AppInstallation app;
  auto client = launchWithKey(app);
  // Waits for the launch's own permission request, so it does not get in the way of the counts
  // below.
  test_support::pumpUntil([] { return !center()->authorizationRequests().empty(); });
  struct Case {
    const char* url;
    bool clientOpens;
    bool forwarded;
  };
  // receiveMessageURL returns true when the client should open the URL itself and false when the
  // app takes it. Only the two app hosts, in lower case and matched exactly, are forwarded to
  // script as pending links. An upper-case host, or one with a further suffix, goes to the client
  // like any other site.
  for (const Case& c : std::initializer_list<Case>{
           {"https://watch.veltaro.com/title/9", false, true},
           {"https://link.veltaro.com/r/abc", false, true},
           {"https://WATCH.veltaro.com/title/9", true, false},
           {"https://watch.veltaro.com.example.test/title/9", true, false},
           {"https://example.test/offer", true, false},
       }) {
    // Clears pending links, so each case counts only its own.
    veltaro::BrazeReactModule::resetProcessState();
    EXPECT_EQ(client->receiveMessageURL(*URL::fromString(c.url)), c.clientOpens) << c.url;
    EXPECT_EQ(veltaro::BrazeReactModule::pendingLinks().size(), c.forwarded ? 1u : 0u) << c.url;
  }

  // The rate-app link is handled by the app and requests a store review.
  int reviews = SKStoreReviewController::reviewRequestCount();
  EXPECT_FALSE(client->receiveMessageURL(*URL::fromString("veltaro://engagement/rate-app")));
  EXPECT_EQ(SKStoreReviewController::reviewRequestCount(), reviews + 1);

  // The push-primer link asks for permission with the same options as a user who has decided, and
  // registers for remote notifications.
  size_t requests = center()->authorizationRequests().size();
  EXPECT_FALSE(client->receiveMessageURL(*URL::fromString("veltaro://engagement/push-primer")));
  ASSERT_EQ(center()->authorizationRequests().size(), requests + 1);
  EXPECT_EQ(center()->authorizationRequests().back(), 7u);
  EXPECT_TRUE(UIApplication::sharedApplication()->isRegisteredForRemoteNotifications());
}

TEST(BrazeManagerTest, InAppMessagesAreHeldUntilAskedAndAUserChangeDropsTheHeldOnes) {
  test_support::AppInstallation app;
  auto client = launchWithKey(app);
  test_support::ScriptHostDriver driver;
  // Messages are held, not shown, while nothing asks for them.
  client->receiveInAppMessage({"older", "Hello", {}, {}});
  client->receiveInAppMessage({"newer", "Again", {}, {}});
  auto presenter = BrazeManager::inAppMessageUI();
  ASSERT_TRUE(test_support::pumpUntil([&] { return presenter->heldMessages().size() == 2; }));
  EXPECT_TRUE(presenter->presentedMessages().empty());

  // Asking shows only the most recently received message. A message without an image URL gets no
  // image view.
  driver.callAndWait("BrazeReactModule", "showPendingIAM");
  ASSERT_TRUE(test_support::pumpUntil([&] { return presenter->presentedMessages().size() == 1; }));
  EXPECT_EQ(presenter->presentedMessages()[0].message.identifier, "newer");
  EXPECT_EQ(presenter->presentedMessages()[0].imageView, nullptr) << "a message without an image gets no view";

  // A user change swaps in a new presenter, so the older held message is dropped and asking again
  // shows nothing. The client is pointed at the new presenter.
  driver.callAndWait("BrazeReactModule", "changeUser", {kUserId, false});
  EXPECT_NE(BrazeManager::inAppMessageUI(), presenter);
  driver.callAndWait("BrazeReactModule", "showPendingIAM");
  test_support::pumpPending();
  EXPECT_TRUE(BrazeManager::inAppMessageUI()->presentedMessages().empty());
  EXPECT_EQ(client->inAppMessagePresenter(), BrazeManager::inAppMessageUI());
}

TEST(BrazeManagerTest, PushTokensAndBackgroundNotificationsGoToTheClientWhenThereIsOne) {
  test_support::AppInstallation app;
  std::vector<UIBackgroundFetchResult> results;
  auto completion = [&](UIBackgroundFetchResult result) { results.push_back(result); };
  Dictionary payload{{kEngagementPayloadKey, Dictionary{{"campaign", "c"}}}};
  // Before any client exists, tokens go nowhere and every background notification completes with
  // noData.
  BrazeManager::registerPushToken(Data::fromString("token"));
  BrazeManager::handleRemoteNotification(payload, completion);
  EXPECT_EQ(results, std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResult::noData});

  auto client = launchWithKey(app);
  BrazeManager::registerPushToken(Data::fromString("token"));
  // With a client, only a payload carrying the engagement key is passed on and completes with
  // newData; any other payload completes with noData. The client sees only the token registered
  // after launch.
  BrazeManager::handleRemoteNotification(payload, completion);
  BrazeManager::handleRemoteNotification({{"aps", Dictionary{}}}, completion);
  EXPECT_EQ(results, (std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResult::noData,
                                                          UIBackgroundFetchResult::newData,
                                                          UIBackgroundFetchResult::noData}));
  EXPECT_EQ(client->deviceTokens(), std::vector<Data>{Data::fromString("token")});
}

TEST(BrazeManagerTest, ForegroundNotificationsShowAsBannerAndListFromFourteenAndAsAlertBefore) {
  test_support::AppInstallation app;
  launchWithKey(app);
  // Waits until launch has made the manager the notification delegate.
  test_support::pumpUntil([] { return center()->delegate() != nullptr; });
  auto notification = std::make_shared<UNNotification>("n", UNNotificationContent{});
  // Version 14.0 presents the notification as banner plus list and 13.7 as an alert. The profile
  // scope sets the version for one iteration only.
  for (auto [version, expected] : {std::pair{"14.0", UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList},
                                   std::pair{"13.7", UNNotificationPresentationOptionAlert}}) {
    test_support::DeviceProfileScope profile(
        [version = version](DeviceProfile& device) { device.systemVersion = version; });
    std::optional<UNNotificationPresentationOptions> shown;
    center()->deliverForegroundNotification(notification, [&](UNNotificationPresentationOptions options) { shown = options; });
    ASSERT_TRUE(test_support::pumpUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(*shown, expected) << version;
  }
}

TEST(BrazeManagerTest, NotificationActionsTakeTranslatedTitlesThroughTheirResources) {
  test_support::AppInstallation app;
  test_support::ScriptHostDriver driver;
  // An empty dictionary and null both leave the notification categories unset.
  driver.callAndWait("BrazeReactModule", "updateSubscribedResources", {Dictionary{}});
  driver.callAndWait("BrazeReactModule", "updateSubscribedResources", {nullptr});
  EXPECT_TRUE(center()->notificationCategories().empty());

  // The registered categories are the client's own plus three more. Each action title comes from
  // the resource under its key when that value is a string; a missing key, or a non-string value
  // such as 5, falls back to the action identifier.
  driver.callAndWait("BrazeReactModule", "updateSubscribedResources",
                     {Dictionary{{"notification.action.renew", "Renew now"}, {"notification.action.remindMeLater", 5}}});
  auto categories = center()->notificationCategories();
  ASSERT_EQ(categories.size(), EngagementClient::notificationCategories().size() + 3);
  std::map<std::string, std::vector<std::pair<std::string, UNNotificationActionOptions>>> actions;
  for (const auto& category : categories) {
    for (const auto& action : category->actions()) {
      actions[category->identifier()].emplace_back(action->title(), action->options());
    }
  }
  using Actions = std::vector<std::pair<std::string, UNNotificationActionOptions>>;
  EXPECT_EQ(actions["WATCH_NOW_OR_ADD_TO_MY_LIST"], (Actions{{"WATCH_NOW", 4}, {"ADD_TO_MY_LIST", 4}}));
  EXPECT_EQ(actions["ADD_TO_MY_LIST_OR_REMIND_ME_LATER"], (Actions{{"ADD_TO_MY_LIST", 4}, {"REMIND_ME_LATER", 0}}));
  EXPECT_EQ(actions["RENEW_OR_WATCH_TRAILER"], (Actions{{"Renew now", 4}, {"WATCH_TRAILER", 4}}));
}

TEST(BrazeManagerTest, ImageViewsAnimateFilesWithTheGifExtensionAndShowOtherFilesStill) {
  test_support::AppInstallation app;
  test_support::LogCapture log;
  enum class Shown { nothing, animation, still };
  const struct {
    const char* name;
    std::optional<URL> url;
    Shown shown;
    CGSize size;
  } cases[] = {
      {"no URL", std::nullopt, Shown::nothing, {}},
      {"gif", imageFile(app, "banner.gif", test_support::gifTwoFrames()), Shown::animation, {2, 2}},
      {"png", imageFile(app, "banner.png", test_support::pngTwoByOne()), Shown::still, {2, 1}},
      {"jpg", imageFile(app, "photo.jpg", test_support::jpegTwoByTwo()), Shown::still, {2, 2}},
      {"GIF in capitals", imageFile(app, "banner.GIF", test_support::gifTwoFrames()), Shown::still, {2, 2}},
      {"malformed gif", imageFile(app, "broken.gif", Data::fromString("GIF89a")), Shown::nothing, {}},
      {"missing png", URL::fileURLWithPath(app.home() + "/missing.png"), Shown::nothing, {}},
  };
  // A view is made for every case, even with no URL or an unreadable file; such views simply hold
  // no image.
  for (const auto& testCase : cases) {
    auto view = makeImageView(testCase.url);
    ASSERT_NE(view, nullptr) << testCase.name;
    auto animation = std::dynamic_pointer_cast<AnimatedImage>(view->image());
    if (testCase.shown == Shown::nothing) {
      EXPECT_EQ(view->image(), nullptr) << testCase.name;
      continue;
    }
    ASSERT_NE(view->image(), nullptr) << testCase.name;
    // Only a lower-case .gif extension animates, with two frames. Upper-case .GIF, PNG and JPEG
    // files load as stills at their own pixel sizes.
    EXPECT_EQ(view->image()->size(), testCase.size) << testCase.name;
    EXPECT_EQ(animation ? animation->frameCount() : 0, testCase.shown == Shown::animation ? 2u : 0u) << testCase.name;
  }
  // The malformed GIF is logged with the decoder's reason.
  EXPECT_TRUE(log.contains("AnimatedImage: cannot decode GIF: the file ends inside its header")) << log.allText();
}

TEST(BrazeManagerTest, UpdatingAnImageViewReplacesItsImageAndLeavesOtherViewsAlone) {
  test_support::AppInstallation app;
  auto gif = imageFile(app, "banner.gif", test_support::gifTwoFrames());
  auto png = imageFile(app, "banner.png", test_support::pngTwoByOne());
  // updateView is taken from the provider and applied to views that already exist.
  auto update = BrazeManager::animatedImageViewProvider().updateView;

  auto view = makeImageView(gif);
  // Updating swaps the animation for a still image of the PNG's 2 by 1 size, and updating back to
  // the GIF restores an animation.
  update(view, png);
  ASSERT_NE(view->image(), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<AnimatedImage>(view->image()), nullptr);
  EXPECT_EQ(view->image()->size(), (CGSize{2, 1}));
  update(view, gif);
  EXPECT_NE(std::dynamic_pointer_cast<AnimatedImage>(view->image()), nullptr);
  // Updating with no URL clears the image.
  update(view, std::nullopt);
  EXPECT_EQ(view->image(), nullptr);

  // A view that is not an AnimatedImageView is left unchanged and gets no subview.
  auto plainView = std::make_shared<UIView>();
  update(plainView, gif);
  EXPECT_TRUE(plainView->subviews().empty());
}

TEST(BrazeManagerTest, LaunchWithAKeyInstallsTheImageViewProviderForShownMessages) {
  test_support::AppInstallation app;
  auto gif = imageFile(app, "sale.gif", test_support::gifTwoFrames());
  // With no key stored, configuring installs no provider on the presenter.
  configureAtLaunch();
  EXPECT_FALSE(InAppMessagePresenter::animatedImageViewProvider().makeView) << "no key, no provider";

  auto client = launchWithKey(app);
  // After a launch with a key, a message with a GIF URL is presented with an AnimatedImageView
  // from the installed provider, which animates both frames.
  client->receiveInAppMessage({"sale", "Half price", gif, {}});
  auto presenter = BrazeManager::inAppMessageUI();
  ASSERT_TRUE(test_support::pumpUntil([&] { return presenter->heldMessages().size() == 1; }));
  BrazeManager::showPendingInAppMessage();
  ASSERT_TRUE(test_support::pumpUntil([&] { return presenter->presentedMessages().size() == 1; }));
  auto view = std::dynamic_pointer_cast<AnimatedImageView>(presenter->presentedMessages()[0].imageView);
  ASSERT_NE(view, nullptr);
  auto animation = std::dynamic_pointer_cast<AnimatedImage>(view->image());
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->frameCount(), 2u);
}
