/*
 * Tests EngagementClient: the enabled switch and wipeData, which notifications it takes, whether a
 * message URL opens depending on its delegate, and how an InAppMessagePresenter holds, drops and
 * orders messages according to its own delegate. Two small delegates steer those decisions. One
 * refuses every URL while recording it; the other discards the message identified "drop" and
 * defers the rest. The tests read back lists the client and presenter record, such as userChanges,
 * openedURLs and presentedMessages.
 */
#include "platform/Engagement/EngagementClient.h"

#include <gtest/gtest.h>

#include "tests/support/MainLoop.h"

using namespace platform;

namespace {

class RefusingDelegate : public EngagementClientDelegate {
 public:
  std::vector<std::string> asked;
  bool shouldOpenURL(EngagementClient&, const EngagementURLContext& context) override {
    asked.push_back(context.url.absoluteString());
    return false;
  }
};

class HoldingDelegate : public InAppMessagePresenterDelegate {
 public:
  InAppMessageDisplayChoice displayChoiceForMessage(InAppMessagePresenter&, const InAppMessage& message) override {
    return message.identifier == "drop" ? InAppMessageDisplayChoice::discard : InAppMessageDisplayChoice::later;
  }
};

// A user-info dictionary holding the service's payload key, which is what makes the client take a
// notification.
Dictionary servicePayload() { return {{kEngagementPayloadKey, Dictionary{{"campaign", "c1"}}}}; }

}  // namespace

TEST(EngagementClientTest, DisabledClientIgnoresCallsAndAWipedOneStaysDisabled) {
  // While the client is disabled, changeUser, registerDeviceToken and background notifications
  // leave no trace. After wipeData the client stays disabled even when setEnabled(true) is called
  // again, and its user id is cleared.
  EngagementClient client({"key", "sdk.example.test", 1, "group.test"});
  client.setEnabled(false);
  client.changeUser("user-1");
  client.registerDeviceToken(Data::fromString("token"));
  EXPECT_FALSE(client.handleBackgroundNotification(servicePayload(), [](UIBackgroundFetchResult) {}));
  EXPECT_TRUE(client.userChanges().empty());
  EXPECT_TRUE(client.deviceTokens().empty());

  client.setEnabled(true);
  client.changeUser("user-2");
  EXPECT_EQ(client.userId(), "user-2");
  client.wipeData();
  client.setEnabled(true);
  EXPECT_FALSE(client.enabled());
  EXPECT_EQ(client.userId(), std::nullopt);
}

TEST(EngagementClientTest, TakesOnlyNotificationsCarryingTheServicePayload) {
  EngagementClient client({});
  std::vector<UIBackgroundFetchResult> results;
  auto completion = [&](UIBackgroundFetchResult result) { results.push_back(result); };
  // A notification without the payload key is refused and its completion is never called; one with
  // the key completes with newData. The user-notification response is also taken and answered, so
  // two notifications end up handled.
  EXPECT_FALSE(client.handleBackgroundNotification({{"aps", Dictionary{}}}, completion));
  EXPECT_TRUE(results.empty()) << "a notification the client does not take keeps its completion";
  EXPECT_TRUE(client.handleBackgroundNotification(servicePayload(), completion));
  EXPECT_EQ(results, std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResult::newData});

  auto notification = std::make_shared<UNNotification>("n", UNNotificationContent{"", "", "", servicePayload()});
  bool answered = false;
  EXPECT_TRUE(client.handleUserNotification(
      std::make_shared<UNNotificationResponse>(notification, UNNotificationDefaultActionIdentifier),
      [&] { answered = true; }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.handledNotifications().size(), 2u);
}

TEST(EngagementClientTest, MessageURLIsOpenedByTheClientOnlyWhenItsDelegateLetsIt) {
  EngagementClient client({});
  auto url = *URL::fromString("https://example.test/offer");
  // With no delegate the client reports the URL as handled. A refusing delegate is asked with the
  // absolute string and receiveMessageURL returns false, and openedURLs holds a single entry
  // although the URL was offered twice.
  EXPECT_TRUE(client.receiveMessageURL(url));

  auto delegate = std::make_shared<RefusingDelegate>();
  client.setDelegate(delegate);
  EXPECT_FALSE(client.receiveMessageURL(url));
  EXPECT_EQ(delegate->asked, std::vector<std::string>{"https://example.test/offer"});
  EXPECT_EQ(client.openedURLs(), std::vector<std::string>{"https://example.test/offer"});
}

TEST(EngagementClientTest, PresenterHoldsMessagesItsDelegateDefersAndShowsTheNewestFirst) {
  EngagementClient client({});
  auto presenter = std::make_shared<InAppMessagePresenter>();
  auto delegate = std::make_shared<HoldingDelegate>();
  presenter->setDelegate(delegate);
  client.setInAppMessagePresenter(presenter);
  // "drop" is discarded and the other two are held. Three presentNext calls show only two
  // messages, the newest held one first.
  for (const char* identifier : {"first", "drop", "second"}) client.receiveInAppMessage({identifier, "", {}, {}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return presenter->heldMessages().size() == 2; }));

  presenter->presentNext();
  presenter->presentNext();
  presenter->presentNext();
  auto shown = presenter->presentedMessages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].message.identifier, "second");
  EXPECT_EQ(shown[1].message.identifier, "first");
}
