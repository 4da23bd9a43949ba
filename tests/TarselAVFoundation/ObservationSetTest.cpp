/*
 * Tests ObservationSet, which holds a key-value observation made by NSObject::observe together
 * with a SingleRegisterKVO notification registration and ends both as one. The fixture builds a
 * set that counts the player's rate changes and the item's end notifications, and live() fires one
 * of each to count how many observations still report. The tests check that end() stops key-value
 * reports before notification observers are removed and can be called twice, that swapping hands
 * the observations over intact, and that assigning over a set or destroying it ends what it held.
 */
#include "TarselAVFoundation/ObservationSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace platform;
using tarsel::ObservationSet;
using tarsel::SingleRegisterKVO;

namespace {

constexpr const char* kEnded = "AVPlayerItemDidPlayToEndTimeNotification";

// A will/did change pair is what makes the player report a rate change to its observers.
void changeRate(NSObject& player) {
  player.willChangeValue("rate");
  player.didChangeValue("rate");
}

// A centre that runs a check as each observer registration goes.
class CheckingCenter : public NotificationCenter {
 public:
  // The hook runs before the real removal, so a check inside it sees the state in the middle of
  // end().
  void removeObserver(const NSObjectPtr& observer, const std::string& name, const NSObjectPtr& object) override {
    if (onRemove) onRemove();
    NotificationCenter::removeObserver(observer, name, object);
  }
  using NotificationCenter::removeObserver;

  std::function<void()> onRemove;
};

class ObservationSetTest : public testing::Test {
 protected:
  // A set observing the player's rate and the item's end, counting into rateReports and endings.
  ObservationSet observing() {
    ObservationSet set;
    set.add(player->observe("rate", NSKeyValueObservingOptions::newValue,
                            [this](NSObject&, const NSKeyValueObservedChange&) { ++rateReports; }));
    // The registry is moved into the set, which then owns the notification registration.
    auto registry = std::make_unique<SingleRegisterKVO>();
    registry->addObserver(center, observer, [this](const Notification&) { ++endings; }, kEnded, item);
    set.add(std::move(registry));
    return set;
  }
  // How many of the set's two observations still report.
  int live() {
    // Counts are reset first, so the answer counts only the reports from this one round.
    rateReports = endings = 0;
    changeRate(*player);
    center->post(kEnded, item);
    return rateReports + endings;
  }

  std::shared_ptr<CheckingCenter> center = std::make_shared<CheckingCenter>();
  NSObjectPtr player = std::make_shared<NSObject>();
  NSObjectPtr item = std::make_shared<NSObject>();
  NSObjectPtr observer = std::make_shared<NSObject>();
  int rateReports = 0;
  int endings = 0;
};

TEST_F(ObservationSetTest, EndStopsKeyValueReportsBeforeNotificationsGoAndLeavesNothing) {
  ObservationSet set = observing();
  ASSERT_EQ(live(), 2);

  int rateReportsWhenNotificationsWent = -1;
  // Runs as end() removes the notification observer; a rate change at that point must no longer
  // report.
  center->onRemove = [&] {
    rateReports = 0;
    changeRate(*player);
    rateReportsWhenNotificationsWent = rateReports;
  };
  set.end();
  EXPECT_EQ(rateReportsWhenNotificationsWent, 0);
  EXPECT_EQ(live(), 0);
  // The platform throws on removing a registration twice.
  EXPECT_NO_THROW(set.end());
}

TEST_F(ObservationSetTest, MovingKeepsObservingAndReplacingOrDestroyingEnds) {
  ObservationSet slot;
  {
    ObservationSet made = observing();
    // The swap leaves the empty default set in made, so destroying made at the end of the scope
    // ends nothing.
    std::swap(slot, made);
  }
  EXPECT_EQ(live(), 2) << "the set moved out of left nothing to end";

  // Assignment ends what slot held before it takes the empty set.
  slot = ObservationSet();
  EXPECT_EQ(live(), 0) << "the set assigned over ended what it held";

  { ObservationSet dropped = observing(); }
  EXPECT_EQ(live(), 0) << "the destroyed set ended what it held";
}

}  // namespace
