/*
 * Checks the notification center's authorization flow and its foreground delegate. The helpers
 * issue a request or a settings query, then pump the main loop until the completion has stored its
 * answer. setUserAllowsNotifications decides how the simulated user answers when asked. The
 * delegate test relies on the center holding its delegate weakly.
 */
#include "platform/UserNotifications/UNUserNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/MainLoop.h"

using namespace platform;

namespace {

// Atomic flags let the completion write and the pumping loop read without a data race; arrived is
// set last so granted is already stored when the wait ends.
struct Answer {
  std::atomic<bool> arrived{false};
  std::atomic<bool> granted{false};
};

// ASSERT_TRUE inside this void helper stops only the helper, so the calling test goes on and reads
// whatever answer holds.
void request(UNUserNotificationCenter& center, UNAuthorizationOptions options, Answer& answer) {
  center.requestAuthorization(options, [&answer](bool granted, ErrorPtr) {
    answer.granted = granted;
    answer.arrived = true;
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return answer.arrived.load(); }));
}

// Uses EXPECT_TRUE because ASSERT cannot appear in a function returning a value; if the settings
// never arrive it returns notDetermined.
UNAuthorizationStatus status(UNUserNotificationCenter& center) {
  std::atomic<bool> arrived{false};
  std::atomic<UNAuthorizationStatus> status{UNAuthorizationStatus::notDetermined};
  center.getNotificationSettings([&](UNNotificationSettings settings) {
    status = settings.authorizationStatus;
    arrived = true;
  });
  EXPECT_TRUE(test_support::pumpUntil([&] { return arrived.load(); }));
  return status;
}

// Always asks for a banner, so a banner result proves the delegate was consulted.
class RecordingNotificationDelegate : public UNUserNotificationCenterDelegate {
 public:
  void willPresentNotification(UNUserNotificationCenter&, const UNNotificationPtr&,
                               std::function<void(UNNotificationPresentationOptions)> completion) override {
    completion(UNNotificationPresentationOptionBanner);
  }
};

}  // namespace

// The first request asks the user, who refuses, leaving the status denied.
TEST(UNUserNotificationCenterTest, UserIsAskedOnceAndLaterRequestsAnswerFromTheStatus) {
  UNUserNotificationCenter center;
  center.setUserAllowsNotifications(false);
  Answer first;
  request(center, UNAuthorizationOptionAlert | UNAuthorizationOptionSound, first);
  EXPECT_FALSE(first.granted);
  EXPECT_EQ(status(center), UNAuthorizationStatus::denied);

  center.setUserAllowsNotifications(true);
  Answer second;
  request(center, UNAuthorizationOptionAlert, second);
  EXPECT_FALSE(second.granted) << "a denied app is not asked again";
  // Both requests are recorded even though the second was answered from the denied status without
  // asking.
  EXPECT_EQ(center.authorizationRequests().size(), 2u);
}

// A provisional request is granted while the user would refuse, then a full request asks that user
// and ends denied.
TEST(UNUserNotificationCenterTest, ProvisionalIsGrantedWithoutAskingAndAFullRequestAsksLater) {
  UNUserNotificationCenter center;
  center.setUserAllowsNotifications(false);
  Answer provisional;
  request(center, UNAuthorizationOptionAlert | UNAuthorizationOptionProvisional, provisional);
  EXPECT_TRUE(provisional.granted);
  EXPECT_EQ(status(center), UNAuthorizationStatus::provisional);

  Answer full;
  request(center, UNAuthorizationOptionAlert, full);
  EXPECT_FALSE(full.granted);
  EXPECT_EQ(status(center), UNAuthorizationStatus::denied);
}

// The only strong reference to the delegate is dropped at the end of the inner block.
TEST(UNUserNotificationCenterTest, ForegroundNotificationAsksTheLiveDelegateOnly) {
  auto center = std::make_shared<UNUserNotificationCenter>();
  auto notification = std::make_shared<UNNotification>("n1", UNNotificationContent{"Title", "Body", "", {}});
  std::optional<UNNotificationPresentationOptions> shown;
  {
    auto delegate = std::make_shared<RecordingNotificationDelegate>();
    center->setDelegate(delegate);
    center->deliverForegroundNotification(notification, [&](UNNotificationPresentationOptions options) { shown = options; });
    ASSERT_TRUE(test_support::pumpUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(*shown, UNNotificationPresentationOptionBanner);
  }
  // Clearing shown makes the next pumpUntil wait for the second delivery's answer, not the first.
  shown.reset();
  center->deliverForegroundNotification(notification, [&](UNNotificationPresentationOptions options) { shown = options; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown.has_value(); }));
  // With the delegate gone the center answers None instead of asking it.
  EXPECT_EQ(*shown, UNNotificationPresentationOptionNone) << "the delegate is held weakly";
}
