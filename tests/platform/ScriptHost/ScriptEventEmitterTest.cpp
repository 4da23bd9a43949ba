/*
 * Tests the event emitter base through a small module that sends one numbered "tick" event per
 * requested count and counts calls to its start and stop observing hooks. A script host driver
 * calls the exported method, adds and removes listeners, and collects the events delivered on the
 * script side. Log capture checks the warning printed when an event has no listener. The tests
 * cover four cases: an event with no listeners, the hooks following the listener count, delivery
 * order and thread, and sending after the host is gone.
 */
#include "platform/ScriptHost/ScriptEventEmitter.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using test_support::ScriptHostDriver;

namespace {

// Sends "tick" events on demand and counts its observing calls.
class TickEmitter : public ScriptEventEmitter {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {exportScriptMethod("tick:times:", &TickEmitter::tick)};
  }
  std::vector<std::string> supportedEventNames() const override { return {"tick"}; }

  void tick(double from, int64_t times) {
    // Each body carries from + i, so tick(0, 3) sends n = 0, 1, 2 in that order; the order test
    // compares event i against i on this basis.
    for (int64_t i = 0; i < times; ++i) sendScriptEvent("tick", Value(Dictionary{{"n", from + i}}));
  }

  // Atomic so the test can read the counts while the hooks change them from wherever the emitter
  // calls them.
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};

 protected:
  void startObservingEvents() override { ++starts; }
  void stopObservingEvents() override { ++stops; }
};
SCRIPT_REGISTER_MODULE(TickEmitter);

}  // namespace

TEST(ScriptEventEmitterTest, EventWithoutListenersIsDroppedWithTheWarning) {
  test_support::LogCapture log;
  ScriptHostDriver driver;
  driver.callAndWait("TickEmitter", "tick", {0, 1});
  EXPECT_TRUE(log.contains("Sending `tick` with no listeners registered."));
  test_support::pumpPending();
  EXPECT_TRUE(driver.events().empty());
}

TEST(ScriptEventEmitterTest, ListenersDriveObservingAndTheCountNeverFallsBelowZero) {
  ScriptHostDriver driver;
  auto emitter = driver.host().module<TickEmitter>("TickEmitter");
  driver.addListener("TickEmitter", "tick");
  driver.addListener("TickEmitter", "tick");
  // Two listeners start observing only once, because the hook fires only when the count leaves
  // zero.
  EXPECT_EQ(emitter->starts, 1);
  EXPECT_EQ(emitter->listenerCount(), 2);

  driver.removeListeners("TickEmitter", 1);
  EXPECT_EQ(emitter->stops, 0);
  // Removing more listeners than remain clamps the count at zero, and only that drop to zero calls
  // the stop hook.
  driver.removeListeners("TickEmitter", 5);
  EXPECT_EQ(emitter->listenerCount(), 0);
  EXPECT_EQ(emitter->stops, 1);

  driver.addListener("TickEmitter", "tick");
  EXPECT_EQ(emitter->starts, 2);
}

TEST(ScriptEventEmitterTest, EventsReachTheScriptThreadInTheOrderSent) {
  ScriptHostDriver driver;
  driver.addListener("TickEmitter", "tick");
  driver.call("TickEmitter", "tick", {0, 50});
  ASSERT_TRUE(driver.waitForEvents("tick", 50));
  auto events = driver.events("tick");
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].body, Value(Dictionary{{"n", static_cast<double>(i)}}));
    EXPECT_TRUE(events[i].onScriptThread);
  }
}

TEST(ScriptEventEmitterTest, DisconnectedEmitterDropsItsEventsWithTheWarning) {
  test_support::LogCapture log;
  auto driver = std::make_unique<ScriptHostDriver>();
  driver->addListener("TickEmitter", "tick");
  auto emitter = driver->host().module<TickEmitter>("TickEmitter");
  // Destroying the driver disconnects the module the test still holds, so a later send finds no
  // listeners and is dropped with the same warning.
  driver.reset();
  EXPECT_FALSE(emitter->isConnected());
  emitter->tick(0, 1);
  EXPECT_TRUE(log.contains("Sending `tick` with no listeners registered."));
}
