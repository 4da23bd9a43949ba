/*
 * Checks key-value observing on an object whose setter brackets each change with willChangeValue
 * and didChangeValue and whose valueForKey supplies the reported values. The block form, observe,
 * returns a token; the observation ends when the token is invalidated or destroyed. The observer
 * form registers an object with addObserver, calls its observeValue, and ends with a matching
 * removeObserver. The tests cover how options shape reports, which key paths report, observations
 * ending in the middle of a report, registrations outliving either side, and changes on several
 * threads while observations come and go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Foundation/NSObject.h"

using namespace platform;
using Options = NSKeyValueObservingOptions;

namespace {

// A stand-in with one observable property, "rate".
class Player : public NSObject {
 public:
  // Locked because the threaded test calls the setter from four threads at once.
  double rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
  }
  // willChangeValue runs before the write, so a prior report and the old value still see the
  // previous rate. The lock covers only the write, so observers run without mutex_ held and can
  // call rate() without deadlocking on this non-recursive mutex.
  void setRate(double rate) {
    willChangeValue("rate");
    {
      std::lock_guard lock(mutex_);
      rate_ = rate;
    }
    didChangeValue("rate");
  }
  // Reports read values through this override, so only "rate" yields a value; any other key gives
  // a default-constructed Value.
  Value valueForKey(const std::string& key) const override { return key == "rate" ? Value(rate()) : Value(); }

 private:
  mutable std::mutex mutex_;  // guards rate_
  double rate_ = 1.0;
};

// An observer-form observer that records each report.
class RateWatcher : public NSObject {
 public:
  // The object and context are kept only as addresses for comparison and are never dereferenced.
  struct Report {
    std::string keyPath;
    const NSObject* object;
    void* context;
  };
  void observeValue(const std::string& keyPath, NSObject& object, const NSKeyValueObservedChange& change,
                    void* context) override {
    // Not locked. In the threaded test this watcher is registered only for "other", which no
    // setter changes, so it is never called there.
    reports.push_back({keyPath, &object, context});
  }
  std::vector<Report> reports;
};

// A report reduced to text, so a table can state the expected sequence.
std::string describe(const NSKeyValueObservedChange& change) {
  // Example: a prior report holding only old value 1 reads "prior old=1". Whether old= or new=
  // appears depends only on whether the options put that value into the change.
  std::string text = change.isPrior ? "prior" : "after";
  if (change.oldValue) text += " old=" + change.oldValue->description();
  if (change.newValue) text += " new=" + change.newValue->description();
  return text;
}

}  // namespace

// Each case observes a fresh player at rate 1 and then sets 2. initial adds a report at
// registration carrying the current value. prior adds a report before the change carrying only the
// old value. none, or initial alone, gives reports with no values.
TEST(KeyValueObservingTest, OptionsShapeTheReports) {
  struct Case {
    Options options;
    std::vector<std::string> reports;  // for observing, then a change of rate from 1 to 2
  };
  std::vector<Case> cases{
      {Options::newValue, {"after new=2"}},
      {Options::oldValue | Options::newValue, {"after old=1 new=2"}},
      {Options::initial | Options::newValue, {"after new=1", "after new=2"}},
      {Options::initial, {"after", "after"}},
      {Options::prior | Options::oldValue | Options::newValue, {"prior old=1", "after old=1 new=2"}},
      {Options::none, {"after"}},
  };
  for (const auto& testCase : cases) {
    auto player = std::make_shared<Player>();
    std::vector<std::string> reports;
    // The token must stay alive past setRate; destroying it would end the observation before the
    // change.
    auto token = player->observe("rate", testCase.options, [&](NSObject& object, const NSKeyValueObservedChange& change) {
      EXPECT_EQ(&object, player.get());
      reports.push_back(describe(change));
    });
    player->setRate(2.0);
    EXPECT_EQ(reports, testCase.reports) << static_cast<unsigned>(testCase.options);
  }
}

TEST(KeyValueObservingTest, OtherKeyPathsAreNotReported) {
  auto player = std::make_shared<Player>();
  int reports = 0;
  // setRate announces only "rate", so an observation of "status" never fires.
  auto token = player->observe("status", Options::newValue, [&](NSObject&, const NSKeyValueObservedChange&) { ++reports; });
  player->setRate(2.0);
  EXPECT_EQ(reports, 0);
}

TEST(KeyValueObservingTest, TokenEndsOnInvalidateOrRelease) {
  auto player = std::make_shared<Player>();
  int invalidated = 0, released = 0;
  auto invalidatedToken = player->observe("rate", Options::newValue, [&](NSObject&, const NSKeyValueObservedChange&) { ++invalidated; });
  auto releasedToken = player->observe("rate", Options::newValue, [&](NSObject&, const NSKeyValueObservedChange&) { ++released; });
  player->setRate(2.0);

  // The second invalidate is expected to do nothing. Resetting the other token ends its
  // observation just as invalidate does, so each block counts only the change to 2.
  invalidatedToken->invalidate();
  invalidatedToken->invalidate();
  releasedToken.reset();
  player->setRate(3.0);

  EXPECT_EQ(invalidated, 1);
  EXPECT_EQ(released, 1);
}

// Invalidating and destroying the token after the observed object is gone must not fail.
TEST(KeyValueObservingTest, TokenOutlivesTheObservedObject) {
  auto player = std::make_shared<Player>();
  auto token = player->observe("rate", Options::newValue, [](NSObject&, const NSKeyValueObservedChange&) {});
  player.reset();
  token->invalidate();
  token.reset();
}

TEST(KeyValueObservingTest, BlocksMayEndTheirObservationAndDropTheObject) {
  auto player = std::make_shared<Player>();
  // A raw pointer lets setRate be called even though a block resets player during the report; the
  // object must stay alive until the call returns.
  Player* changing = player.get();
  int selfEndingReports = 0;
  std::vector<double> readAfterDrop;
  std::unique_ptr<NSKeyValueObservation> selfEnding;
  selfEnding = player->observe("rate", Options::newValue, [&](NSObject&, const NSKeyValueObservedChange&) {
    ++selfEndingReports;
    selfEnding.reset();
  });
  auto dropping = player->observe("rate", Options::newValue,
                                  [&](NSObject&, const NSKeyValueObservedChange&) { player.reset(); });
  auto reading = player->observe("rate", Options::newValue, [&](NSObject& object, const NSKeyValueObservedChange&) {
    readAfterDrop.push_back(static_cast<Player&>(object).rate());
  });

  // One change runs three blocks: the first destroys its own token, the second drops the last
  // shared_ptr, and the third still reads 2 through the object it was handed.
  changing->setRate(2.0);

  EXPECT_EQ(selfEndingReports, 1);
  EXPECT_EQ(readAfterDrop, std::vector<double>{2.0});
  EXPECT_EQ(player, nullptr);
}

TEST(KeyValueObservingTest, ObserverFormReportsEachRegistrationAndRemovesOneAtATime) {
  auto player = std::make_shared<Player>();
  auto watcher = std::make_shared<RateWatcher>();
  int context = 0;
  // Adding the same observer, key path and context twice makes two registrations, so each change
  // reports twice.
  player->addObserver(watcher, "rate", Options::newValue, &context);
  player->addObserver(watcher, "rate", Options::newValue, &context);

  player->setRate(2.0);
  ASSERT_EQ(watcher->reports.size(), 2u);
  EXPECT_EQ(watcher->reports[0].keyPath, "rate");
  EXPECT_EQ(watcher->reports[0].object, player.get());
  EXPECT_EQ(watcher->reports[0].context, &context);

  // Each removeObserver drops one registration. The third removal, with none left, throws
  // logic_error.
  player->removeObserver(watcher, "rate");
  player->setRate(3.0);
  EXPECT_EQ(watcher->reports.size(), 3u);

  player->removeObserver(watcher, "rate");
  player->setRate(4.0);
  EXPECT_EQ(watcher->reports.size(), 3u);
  EXPECT_THROW(player->removeObserver(watcher, "rate"), std::logic_error);
}

TEST(KeyValueObservingTest, RemovingAnUnregisteredObserverThrows) {
  auto player = std::make_shared<Player>();
  auto watcher = std::make_shared<RateWatcher>();
  auto stranger = std::make_shared<RateWatcher>();
  player->addObserver(watcher, "rate", Options::newValue, nullptr);
  // Removal must match both the observer and the key path; a mismatch in either throws.
  EXPECT_THROW(player->removeObserver(stranger, "rate"), std::logic_error);
  EXPECT_THROW(player->removeObserver(watcher, "status"), std::logic_error);
  EXPECT_NO_THROW(player->removeObserver(watcher, "rate"));
}

TEST(KeyValueObservingTest, DeadObserverIsSkipped) {
  auto player = std::make_shared<Player>();
  auto watcher = std::make_shared<RateWatcher>();
  player->addObserver(watcher, "rate", Options::newValue, nullptr);
  watcher.reset();
  // The destroyed watcher's registration is skipped during the change. The replacement was never
  // registered, so it cannot remove that registration.
  player->setRate(2.0);
  auto replacement = std::make_shared<RateWatcher>();
  EXPECT_THROW(player->removeObserver(replacement, "rate"), std::logic_error);
}

TEST(KeyValueObservingTest, ChangesOnSeveralThreadsWhileObservationsComeAndGo) {
  auto player = std::make_shared<Player>();
  auto watcher = std::make_shared<RateWatcher>();
  std::atomic<int> steadyReports{0};
  // Must see each of the 4 × 500 = 2000 changes exactly once, whatever other observations are
  // added and removed at the same time.
  auto steady = player->observe("rate", Options::oldValue | Options::newValue,
                                [&](NSObject&, const NSKeyValueObservedChange&) { ++steadyReports; });
  constexpr int kChangers = 4;
  constexpr int kChangesEach = 500;

  std::atomic<bool> changing{true};
  std::thread churner([&] {
    while (changing) {
      auto token = player->observe("rate", Options::prior, [](NSObject&, const NSKeyValueObservedChange&) {});
      player->addObserver(watcher, "other", Options::newValue, nullptr);
      token->invalidate();
      player->removeObserver(watcher, "other");
    }
  });
  std::vector<std::thread> changers;
  for (int i = 0; i < kChangers; ++i) {
    changers.emplace_back([&, i] {
      for (int change = 0; change < kChangesEach; ++change) player->setRate(i + change);
    });
  }
  for (auto& changer : changers) changer.join();
  // Cleared only after every changer has joined, so churn overlaps every change.
  changing = false;
  churner.join();

  EXPECT_EQ(steadyReports, kChangers * kChangesEach);
}
