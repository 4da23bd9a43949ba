/*
 * Checks SingleRegisterKVO, which forwards every add to a notification centre or to key-value
 * observation but removes each distinct key at most once. Notification keys are (centre, observer,
 * name, object), and key-value keys are (object, observer, key path). Both compare their objects
 * with isEqual. A counting centre records every add and removal and can run a hook during a
 * removal. A test uses that hook to show that removeAll takes away key-value registrations before
 * notification ones. Fixture helpers post an end-of-item notification and count how many
 * registrations it reaches.
 */
#include "TarselAVFoundation/SingleRegisterKVO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;
using tarsel::NotificationObserverKey;
using tarsel::NSObjectObserverKey;
using tarsel::SingleRegisterKVO;

namespace {

// Used only as two distinct notification names.
constexpr const char* kPlayedToEnd = "AVPlayerItemDidPlayToEndTimeNotification";
constexpr const char* kNewAccessLog = "AVPlayerItemNewAccessLogEntryNotification";
using Removal = std::pair<std::string, NSObjectPtr>;

// A centre that records the observer-form calls it gets, then does them.
class CountingCenter : public NotificationCenter {
 public:
  // Counts, then forwards, so the registration is real and posts still reach the selector.
  void addObserver(NSObjectPtr observer, Handler selector, std::string name, NSObjectPtr object) override {
    ++adds;
    NotificationCenter::addObserver(std::move(observer), std::move(selector), std::move(name), std::move(object));
  }
  // Records the removal and runs the hook before forwarding, so the hook sees the state while that
  // removal is still in progress.
  void removeObserver(const NSObjectPtr& observer, const std::string& name, const NSObjectPtr& object) override {
    removals.emplace_back(name, object);
    if (onRemove) onRemove();
    NotificationCenter::removeObserver(observer, name, object);
  }
  using NotificationCenter::removeObserver;

  // Number of addObserver calls that reached the centre.
  int adds = 0;
  // Name and object of each forwarded removal, in call order.
  std::vector<Removal> removals;
  // Optional hook run inside each removal, before the base centre acts.
  std::function<void()> onRemove;
};

// Counts the key-value reports it gets.
class Watcher : public NSObject {
 public:
  // Ignores every argument and only counts the report.
  void observeValue(const std::string&, NSObject&, const NSKeyValueObservedChange&, void*) override { ++reports; }
  int reports = 0;
};

// An object whose value equality is its number, so keys must compare with isEqual.
class Numbered : public NSObject {
 public:
  explicit Numbered(int number) : number_(number) {}
  // Two distinct instances with the same number are equal, which shows the keys compare objects by
  // value and not by pointer.
  bool isEqual(const NSObject& other) const override {
    auto numbered = dynamic_cast<const Numbered*>(&other);
    return numbered && numbered->number_ == number_;
  }
  // The hash is the number, so objects equal under isEqual hash alike.
  size_t hash() const override { return static_cast<size_t>(number_); }

 private:
  int number_;
};

// A will/did pair on "rate" is what makes key-value observation send one report per registration.
void announceRateChange(NSObject& player) {
  player.willChangeValue("rate");
  player.didChangeValue("rate");
}

class SingleRegisterKVOTest : public testing::Test {
 protected:
  // How many registrations one end-of-item post of the item reaches.
  int deliveries() {
    // Resets the count, posts once for the item, and returns how many selectors ran; each live
    // registration that matches adds one.
    delivered = 0;
    center->post(kPlayedToEnd, item);
    return delivered;
  }
  NotificationCenter::Handler selector() {
    // Each call makes a new handler, so nothing here relies on handlers comparing equal; the keys
    // do not include the selector.
    return [this](const Notification&) { ++delivered; };
  }

  std::shared_ptr<CountingCenter> center = std::make_shared<CountingCenter>();
  NSObjectPtr observer = std::make_shared<NSObject>();
  NSObjectPtr item = std::make_shared<NSObject>();
  SingleRegisterKVO registry;
  int delivered = 0;
};

}  // namespace

// Keys are equal when centre, observer and name match and the objects are both null or isEqual.
// Each case is checked in both directions, and every equal pair must also hash alike.
TEST(ObserverKeyTest, KeysCompareTheirObjectsWithIsEqual) {
  auto center = std::make_shared<NotificationCenter>();
  NSObjectPtr one = std::make_shared<Numbered>(1), alsoOne = std::make_shared<Numbered>(1);
  NSObjectPtr two = std::make_shared<Numbered>(2);
  struct Case {
    const char* what;
    NotificationObserverKey a, b;
    bool equal;
  };
  std::vector<Case> cases{
      {"equal objects", {center, one, "N", one}, {center, alsoOne, "N", alsoOne}, true},
      {"both without object", {center, one, "N", nullptr}, {center, one, "N", nullptr}, true},
      {"object only on one side", {center, one, "N", one}, {center, one, "N", nullptr}, false},
      {"different objects", {center, one, "N", one}, {center, one, "N", two}, false},
      {"different observers", {center, one, "N", nullptr}, {center, two, "N", nullptr}, false},
      {"different names", {center, one, "N", nullptr}, {center, one, "M", nullptr}, false},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(testCase.a == testCase.b, testCase.equal) << testCase.what;
    EXPECT_EQ(testCase.b == testCase.a, testCase.equal) << testCase.what;
    if (testCase.equal) {
      EXPECT_EQ(testCase.a.hash(), testCase.b.hash()) << testCase.what;
    }
  }
  // For key-value keys, swapping object and observer or changing the key path breaks equality.
  EXPECT_EQ((NSObjectObserverKey{one, two, "rate"}), (NSObjectObserverKey{alsoOne, two, "rate"}));
  EXPECT_EQ((NSObjectObserverKey{one, two, "rate"}).hash(), (NSObjectObserverKey{alsoOne, two, "rate"}).hash());
  EXPECT_FALSE((NSObjectObserverKey{one, two, "rate"}) == (NSObjectObserverKey{two, one, "rate"}));
  EXPECT_FALSE((NSObjectObserverKey{one, two, "rate"}) == (NSObjectObserverKey{one, two, "status"}));
}

// removeAll on an empty registry forwards nothing. Adding the same key twice makes two centre
// registrations (3 adds, 2 deliveries). One removal clears both, and the repeat is not forwarded.
// removeAll then forwards only the key still held, and a second removeAll forwards nothing.
TEST_F(SingleRegisterKVOTest, AddingTwiceRegistersTwiceButRemovesOnce) {
  registry.removeAll();
  EXPECT_TRUE(center->removals.empty());

  registry.addObserver(center, observer, selector(), kPlayedToEnd, item);
  registry.addObserver(center, observer, selector(), kPlayedToEnd, item);
  registry.addObserver(center, observer, selector(), kNewAccessLog, item);
  EXPECT_EQ(center->adds, 3);
  EXPECT_EQ(deliveries(), 2);

  registry.removeObserver(center, observer, kPlayedToEnd, item);
  registry.removeObserver(center, observer, kPlayedToEnd, item);
  EXPECT_EQ(center->removals, std::vector<Removal>{Removal(kPlayedToEnd, item)});
  EXPECT_EQ(deliveries(), 0);

  registry.removeAll();
  registry.removeAll();
  EXPECT_EQ(center->removals, (std::vector<Removal>{{kPlayedToEnd, item}, {kNewAccessLog, item}}));
}

// A key with the item and a key with no object are separate. Removing the item key leaves the
// any-sender registration, which still receives the item's post. After removeAll, removals of
// either key are not forwarded again, so the total stays at two.
TEST_F(SingleRegisterKVOTest, KeysDifferingOnlyInTheObjectAreRemovedSeparately) {
  registry.addObserver(center, observer, selector(), kPlayedToEnd, item);
  registry.addObserver(center, observer, selector(), kPlayedToEnd, nullptr);

  registry.removeObserver(center, observer, kPlayedToEnd, item);
  EXPECT_EQ(center->removals, std::vector<Removal>{Removal(kPlayedToEnd, item)});
  EXPECT_EQ(deliveries(), 1) << "the registration for any sender went too";

  registry.removeAll();
  EXPECT_EQ(center->removals, (std::vector<Removal>{{kPlayedToEnd, item}, {kPlayedToEnd, nullptr}}));
  registry.removeObserver(center, observer, kPlayedToEnd, nullptr);
  registry.removeObserver(center, observer, kPlayedToEnd, item);
  EXPECT_EQ(center->removals.size(), 2u);
}

// Key-value registrations are "rate" (removed earlier and not removed again) and "status". When
// the notification removal runs inside removeAll, changes to both keys produce no reports, so
// status was already gone. Only one notification removal is forwarded, and a second removeAll has
// nothing to do.
TEST_F(SingleRegisterKVOTest, KeyValueRegistrationsAreRemovedOnceAndBeforeNotifications) {
  auto player = std::make_shared<NSObject>();
  auto watcher = std::make_shared<Watcher>();
  registry.addObserver(player, watcher, "rate", NSKeyValueObservingOptions::newValue, nullptr);
  registry.addObserver(player, watcher, "status", NSKeyValueObservingOptions::newValue, nullptr);
  registry.addObserver(center, observer, selector(), kPlayedToEnd, item);
  // The platform throws on a second removal, so this shows that it is not asked again.
  registry.removeObserver(player, watcher, "rate");
  EXPECT_NO_THROW(registry.removeObserver(player, watcher, "rate"));

  // -1 would mean the hook never ran.
  int reportsWhenNotificationsWent = -1;
  center->onRemove = [&] {
    announceRateChange(*player);
    player->willChangeValue("status");
    player->didChangeValue("status");
    reportsWhenNotificationsWent = watcher->reports;
  };
  registry.removeAll();
  EXPECT_EQ(reportsWhenNotificationsWent, 0) << "key-value observation still in place when notifications went";
  EXPECT_EQ(center->removals.size(), 1u);
  EXPECT_NO_THROW(registry.removeAll());
}

// Two adds make two platform registrations, so one change gives 2 reports. The registry removes
// the key once, which leaves one registration and so one more report (3). The test then removes
// that last registration directly, which does not throw because it still exists.
TEST_F(SingleRegisterKVOTest, KeyValueRegistrationAddedTwiceLeavesOnePlatformRegistration) {
  auto player = std::make_shared<NSObject>();
  auto watcher = std::make_shared<Watcher>();
  registry.addObserver(player, watcher, "rate", NSKeyValueObservingOptions::newValue, nullptr);
  registry.addObserver(player, watcher, "rate", NSKeyValueObservingOptions::newValue, nullptr);
  announceRateChange(*player);
  EXPECT_EQ(watcher->reports, 2);

  registry.removeObserver(player, watcher, "rate");
  registry.removeObserver(player, watcher, "rate");
  announceRateChange(*player);
  EXPECT_EQ(watcher->reports, 3);
  EXPECT_NO_THROW(player->removeObserver(watcher, "rate"));
}
