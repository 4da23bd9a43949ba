/*
 * Tests the table that ties a module's event names to exported constants and to typed events of a
 * source object. Each row names an event, may give it a constant, and lists forwards that either
 * encode a payload into a script body or pass it on as it is. A probe module exports the table's
 * constants and names and subscribes its own sensor when it initializes, so the script side can
 * listen by constant and receive the encoded bodies. The tests check the names and constants, the
 * route each forwarded value takes, delivery to script, and the warning for a name outside the
 * table.
 */
#include "platform/ScriptHost/ScriptEventTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using test_support::LogCapture;
using test_support::ScriptHostDriver;

namespace {

// A typed event as the system's sources declare one: listeners held weakly, each value delivered at
// once to those still alive.
template <class... Payload>
class ImmediateEvent {
 public:
  template <class L, class H>
  void addListener(const std::shared_ptr<L>& listener, H handler) {
    // Only a weak pointer is captured, so the event never keeps a listener alive; once the
    // listener is destroyed its handler stays in the list but does nothing.
    handlers_.push_back([weak = std::weak_ptr<L>(listener), handler](const Payload&... value) {
      if (auto strong = weak.lock()) handler(*strong, value...);
    });
  }
  // Handlers run synchronously, in the order they were added, on the thread that emits.
  void emit(const Payload&... value) const {
    for (const auto& handler : handlers_) handler(value...);
  }

 private:
  std::vector<std::function<void(const Payload&...)>> handlers_;
};

struct Sensor {
  ImmediateEvent<double> readingChanged;
  ImmediateEvent<Dictionary> statusChanged;
  ImmediateEvent<> switchedOn;
  ImmediateEvent<> switchedOff;
  ImmediateEvent<> reset;
};

using Forward = ScriptEventForward<Sensor>;

// Builds the body for a payload-less event, so the power row's two sources send {"on": true} and
// {"on": false} under one name.
auto power(bool on) {
  return [on] { return Dictionary{{"on", on}}; };
}

// Every kind of row: an encoded value, a value as it is, two sources under one name, no body, and a
// name declared with neither constant nor source.
const ScriptEventTable<Sensor>& sensorEvents() {
  // Allocated once and never deleted, so the returned reference stays valid for the rest of the
  // program.
  static const auto* table = new ScriptEventTable<Sensor>{
      {"Probe.reading", "EVENT_READING",
       Forward(&Sensor::readingChanged, [](double celsius) { return Dictionary{{"celsius", celsius}}; })},
      {"Probe.status", "EVENT_STATUS", Forward(&Sensor::statusChanged)},
      {"Probe.power", "EVENT_POWER", Forward(&Sensor::switchedOn, power(true)),
       Forward(&Sensor::switchedOff, power(false))},
      {"Probe.reset", "", Forward(&Sensor::reset)},
      {"Probe.declared"},
  };
  return *table;
}

// Listens to its own sensor through the table and makes it change on demand.
class TableProbe : public ScriptEventEmitter {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {exportScriptMethod("changeAll", &TableProbe::changeAll),
            exportScriptMethod("sendUndeclared", &TableProbe::sendUndeclared)};
  }
  // Only rows with a non-empty constant contribute, so "Probe.reset" (empty constant) and
  // "Probe.declared" (none) have no entry, as the first test checks.
  Dictionary moduleConstants() override { return sensorEvents().constants(); }
  std::vector<std::string> supportedEventNames() const override { return sensorEvents().names(); }
  void moduleDidInitialize() override {
    // shared_from_this needs the probe to be owned by a shared_ptr already, as it is once the host
    // has made it; events are routed to the module through this pointer.
    sensorEvents().subscribe(sensor_, std::static_pointer_cast<ScriptEventEmitter>(shared_from_this()));
  }

  // Emits every source once in row order, so the script sees reading, status, power on, power off,
  // then reset.
  void changeAll() {
    sensor_.readingChanged.emit(21.5);
    sensor_.statusChanged.emit(Dictionary{{"battery", 80}, {"label", "hall"}});
    sensor_.switchedOn.emit();
    sensor_.switchedOff.emit();
    sensor_.reset.emit();
  }
  // Sends under a name that no row declares, which the emitter reports as unsupported.
  void sendUndeclared() { sendScriptEvent("Probe.undeclared", Value(Dictionary{{"n", 1}})); }

 private:
  Sensor sensor_;  // subscribed before the host runs any method, changed on the method queue only
};
SCRIPT_REGISTER_MODULE(TableProbe);

// One event as the routing callback received it; the body is empty when a forward has neither a
// value nor an encoder.
struct RoutedEvent {
  std::string name;
  std::optional<Value> body;
  bool operator==(const RoutedEvent&) const = default;
};

}  // namespace

TEST(ScriptEventTableTest, NamesFollowTheRowsAndConstantsOnlyTheRowsThatHaveOne) {
  EXPECT_EQ(sensorEvents().names(), (std::vector<std::string>{"Probe.reading", "Probe.status", "Probe.power",
                                                              "Probe.reset", "Probe.declared"}));
  EXPECT_EQ(sensorEvents().constants(), (Dictionary{{"EVENT_READING", "Probe.reading"},
                                                    {"EVENT_STATUS", "Probe.status"},
                                                    {"EVENT_POWER", "Probe.power"}}));
  EXPECT_TRUE(ScriptEventTable<>{}.names().empty());
}

TEST(ScriptEventTableTest, EachForwardedValueTakesTheRouteEncodedUnderItsRowsName) {
  auto listener = std::make_shared<TableProbe>();
  Sensor sensor;
  std::vector<RoutedEvent> routed;
  // The third argument takes the place of sending through the emitter, so each name and body the
  // table would send is recorded instead.
  sensorEvents().subscribe(sensor, listener, [&](ScriptEventEmitter& module, const std::string& name,
                                                 std::optional<Value> body) {
    EXPECT_EQ(&module, listener.get());
    routed.push_back({name, std::move(body)});
  });

  // The emit order differs from the row order, which shows each value is routed at once by its own
  // source rather than gathered per row.
  sensor.reset.emit();
  sensor.switchedOff.emit();
  // The reading row's lambda turns -3 into {"celsius": -3.0}, while the status row passes its
  // dictionary through unchanged.
  sensor.readingChanged.emit(-3);
  sensor.statusChanged.emit(Dictionary{{"battery", 5}});
  sensor.switchedOn.emit();

  EXPECT_EQ(routed, (std::vector<RoutedEvent>{
                        {"Probe.reset", std::nullopt},
                        {"Probe.power", Value(Dictionary{{"on", false}})},
                        {"Probe.reading", Value(Dictionary{{"celsius", -3.0}})},
                        {"Probe.status", Value(Dictionary{{"battery", 5}})},
                        {"Probe.power", Value(Dictionary{{"on", true}})},
                    }));
}

TEST(ScriptEventTableTest, ScriptListensUnderTheExportedConstantsAndGetsTheEncodedBodies) {
  LogCapture log;
  ScriptHostDriver driver;
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.TableProbe;"
      "var emitter = new NativeEventEmitter(probe);"
      "[probe.EVENT_READING, probe.EVENT_STATUS, probe.EVENT_POWER, 'Probe.reset'].forEach(function (name) {"
      "  emitter.addListener(name, function (body) { console.log(name + ' ' + JSON.stringify(body)); });"
      "});"
      "probe.changeAll();"));
  // The test waits for the last expected line; the reset event has no body, so the script's
  // JSON.stringify prints undefined.
  EXPECT_TRUE(log.waitForConsoleLine("Probe.reset undefined")) << log.allText();
  EXPECT_EQ(log.consoleLines(), (std::vector<std::string>{
                                           "Probe.reading {\"celsius\":21.5}",
                                           "Probe.status {\"battery\":80,\"label\":\"hall\"}",
                                           "Probe.power {\"on\":true}",
                                           "Probe.power {\"on\":false}",
                                           "Probe.reset undefined",
                                       }));
  // Listening under the exported constants raises no unsupported-type warning, because each
  // constant's value is a declared name.
  EXPECT_FALSE(log.contains("is not a supported event type")) << log.allText();
}

TEST(ScriptEventTableTest, EventOutsideTheTableIsReportedAsUnsupported) {
  LogCapture log;
  ScriptHostDriver driver;
  // A row with neither constant nor source still counts as supported, so listening to it raises no
  // warning.
  driver.addListener("TableProbe", "Probe.declared");
  driver.callAndWait("TableProbe", "sendUndeclared");
  EXPECT_FALSE(log.contains("`Probe.declared` is not a supported event type")) << log.allText();
  // The warning lists every supported name in row order.
  EXPECT_TRUE(log.contains("`Probe.undeclared` is not a supported event type of TableProbe. Supported events: "
                           "`Probe.reading`, `Probe.status`, `Probe.power`, `Probe.reset`, `Probe.declared`."))
      << log.allText();
}
