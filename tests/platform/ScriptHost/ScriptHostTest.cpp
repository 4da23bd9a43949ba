/*
 * Tests the host's module registry, method calls, queues, constants and lifetime through two
 * modules. HostProbeModule exports one method for each way a call can answer: resolving or
 * rejecting a promise, a repeated callback, typed arguments, a throw, and a report of where it
 * runs. MainSetupModule renames itself, exports its method under another name, asks to be made on
 * the main thread and supplies its own queue. Registration happens through the macro; the driver
 * then calls methods by module and method name and records promise outcomes, callback calls and
 * refusals. A shared counter records how often the probe's constants are read.
 */
#include "platform/ScriptHost/ScriptHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/Foundation/Error.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using test_support::ScriptHostDriver;

namespace {

// Shared by every host in the process, so the constants test compares against the value it reads
// first rather than against zero.
std::atomic<int> constantReads{0};

// Answers through every road a method has; its name defaults to the class name.
class HostProbeModule : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    // Each method is found by the selector's part before its first colon; trailing resolver and
    // rejecter make it a promise method and are not counted as arguments, so describe takes four.
    return {exportScriptMethod("echo:resolver:rejecter:", &HostProbeModule::echo),
            exportScriptMethod("fail:resolver:rejecter:", &HostProbeModule::fail),
            exportScriptMethod("settleTwice:rejecter:", &HostProbeModule::settleTwice),
            exportScriptMethod("count:callback:", &HostProbeModule::count),
            exportScriptMethod("describe:flag:ratio:note:resolver:rejecter:", &HostProbeModule::describe),
            exportScriptMethod("explode:rejecter:", &HostProbeModule::explode),
            exportScriptMethod("whereAmI:rejecter:", &HostProbeModule::whereAmI)};
  }
  Dictionary moduleConstants() override {
    ++constantReads;
    return {{"EVENT_PROBE", "HostProbe.probe"}};
  }

  void echo(Value value, PromiseResolver resolve, PromiseRejecter) { resolve(value); }
  void fail(std::string code, PromiseResolver, PromiseRejecter reject) {
    // The error's domain and code reach the rejection along with the code and message.
    reject(code, "it failed", Error::make("ProbeDomain", 7));
  }
  void settleTwice(PromiseResolver resolve, PromiseRejecter reject) {
    resolve("first");
    // This reject comes after the promise has already settled, so the host ignores it and logs a
    // line.
    reject("LATE", "too late");
  }
  void count(int64_t times, ScriptCallback callback) {
    // Each call passes the one-element array {i}; unlike a promise, a callback may be answered any
    // number of times.
    for (int64_t i = 0; i < times; ++i) callback({i});
  }
  void describe(std::string name, bool flag, double ratio, std::optional<std::string> note, PromiseResolver resolve,
                PromiseRejecter) {
    // The ratio is scaled by ten and truncated, and a missing note is written as "~": ("clip",
    // true, 0.5, "!") gives "clip+5!" and ("clip", false, 2, null) gives "clip-20~".
    resolve(name + (flag ? "+" : "-") + std::to_string(static_cast<int>(ratio * 10)) + (note ? *note : "~"));
  }
  // The host catches this and turns it into a rejection with code "EXCEPTION" and the exception's
  // message.
  void explode(PromiseResolver, PromiseRejecter) { throw std::runtime_error("boom"); }
  void whereAmI(PromiseResolver resolve, PromiseRejecter) {
    auto queue = methodQueue();
    // Reports the queue's label, whether the call is running on that queue, and whether it is on
    // the main thread.
    resolve(Dictionary{{"label", queue->label()}, {"current", queue->isCurrent()}, {"main", isMainThread()}});
  }
};
SCRIPT_REGISTER_MODULE(HostProbeModule);

// Supplies its own queue, is made on the main thread and renames itself.
class MainSetupModule : public ScriptModule {
 public:
  // Records the thread at construction; the start test expects the main thread because
  // mainQueueSetupRequired returns true.
  MainSetupModule() : madeOnMainThread(isMainThread()) {}
  static std::string scriptModuleName() { return "MainSetup"; }
  static bool mainQueueSetupRequired() { return true; }
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    // The third argument exports the method as "where" in place of the name taken from the
    // selector.
    return {exportScriptMethod("whereAmI:rejecter:", &MainSetupModule::whereAmI, "where")};
  }
  // Supplying a queue makes the host run this module's methods there instead of on a host queue of
  // its own.
  std::shared_ptr<DispatchQueue> moduleMethodQueue() override { return ownQueue; }

  void whereAmI(PromiseResolver resolve, PromiseRejecter) { resolve(ownQueue->isCurrent()); }

  const bool madeOnMainThread;
  const std::shared_ptr<DispatchQueue> ownQueue = DispatchQueue::make("MainSetup.own");
};
SCRIPT_REGISTER_MODULE(MainSetupModule);

}  // namespace

TEST(ScriptHostTest, RegistryReadsNamesAndMethodDescriptorsFromTheClass) {
  auto probe = ScriptModuleRegistry::shared().find("HostProbeModule");
  ASSERT_NE(probe, nullptr);
  // An empty module name means none was given, so the class is found under its class name.
  EXPECT_EQ(probe->moduleName, "");
  EXPECT_FALSE(probe->mainQueueSetupRequired);
  const auto* describe = probe->method("describe");
  ASSERT_NE(describe, nullptr);
  EXPECT_EQ(describe->selector, "describe:flag:ratio:note:resolver:rejecter:");
  EXPECT_FALSE(describe->isSynchronous);
  EXPECT_TRUE(describe->returnsPromise);
  EXPECT_EQ(describe->parameters.size(), 4u);
  const auto* count = probe->method("count");
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(count->returnsPromise);
  // The callback must be the last parameter, and a callback method returns no promise.
  EXPECT_EQ(count->parameters.back(), ScriptMethodDescriptor::ParameterKind::callback);

  auto renamed = ScriptModuleRegistry::shared().find("MainSetup");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->className, "MainSetupModule");
  EXPECT_TRUE(renamed->mainQueueSetupRequired);
  EXPECT_NE(renamed->method("where"), nullptr);
  EXPECT_EQ(renamed->method("whereAmI"), nullptr);
  // A renamed module is found only under its new name, not under its class name.
  EXPECT_EQ(ScriptModuleRegistry::shared().find("MainSetupModule"), nullptr);
}

TEST(ScriptHostTest, SecondClassUnderATakenNameIsRefusedAndLogged) {
  test_support::LogCapture log;
  // A second class under a name already taken is refused and logged, leaving exactly one class
  // under that name.
  registerScriptModule<HostProbeModule>("HostProbeModule");
  EXPECT_TRUE(log.contains("Script module `HostProbeModule` of class HostProbeModule is not registered"));
  int count = 0;
  for (const auto& moduleClass : ScriptModuleRegistry::shared().classes()) count += moduleClass->name() == "HostProbeModule";
  EXPECT_EQ(count, 1);
}

TEST(ScriptHostTest, PromiseMethodsResolveAndRejectWithEveryPart) {
  ScriptHostDriver driver;
  auto echoed = driver.callAndWait("HostProbeModule", "echo", {Dictionary{{"a", Array{1, "two"}}}});
  EXPECT_EQ(echoed->resolvedValue(), Value(Dictionary{{"a", Array{1, "two"}}}));

  auto failed = driver.callAndWait("HostProbeModule", "fail", {"E_PROBE"});
  auto rejection = failed->rejection();
  EXPECT_EQ(rejection.code, "E_PROBE");
  EXPECT_EQ(rejection.message, "it failed");
  ASSERT_NE(rejection.error, nullptr);
  EXPECT_EQ(rejection.error->domain(), "ProbeDomain");
  EXPECT_EQ(rejection.error->code(), 7);
}

TEST(ScriptHostTest, PromiseSettlesOnceAndALaterAnswerIsIgnoredAndLogged) {
  test_support::LogCapture log;
  ScriptHostDriver driver;
  auto call = driver.callAndWait("HostProbeModule", "settleTwice");
  // The late reject is handled after the resolve, so the test pumps until the host has counted it
  // as ignored.
  ASSERT_TRUE(test_support::pumpUntil([&] { return call->ignoredSettleCount() == 1; }));
  EXPECT_EQ(call->settleCount(), 1);
  EXPECT_EQ(call->resolvedValue(), Value("first"));
  EXPECT_TRUE(log.contains("Ignoring a second answer to the promise of `HostProbeModule.settleTwice`"));
}

TEST(ScriptHostTest, CallbackMayBeCalledManyTimes) {
  ScriptHostDriver driver;
  auto call = driver.call("HostProbeModule", "count", {3});
  ASSERT_TRUE(call->waitCallbackCalls(3));
  EXPECT_EQ(call->callbackCalls(), (std::vector<Array>{{0}, {1}, {2}}));
}

TEST(ScriptHostTest, ArgumentsAreConvertedToTheParameterTypes) {
  ScriptHostDriver driver;
  struct Case {
    Array values;
    std::string expected;
  } cases[] = {
      {{"clip", true, 0.5, "!"}, "clip+5!"},
      {{"clip", false, 2, nullptr}, "clip-20~"},  // an integer is a number; null is no note
  };
  // An integer is accepted where a double is wanted and null where the note is optional; the
  // refusal test shows 1.5 is not accepted for an integer.
  for (const auto& each : cases) {
    auto call = driver.callAndWait("HostProbeModule", "describe", each.values);
    EXPECT_EQ(call->resolvedValue(), Value(each.expected));
  }
}

TEST(ScriptHostTest, CallsThatCannotBeMadeAreRefusedWithAReason) {
  ScriptHostDriver driver;
  struct Case {
    std::string module;
    std::string method;
    Array values;
    std::string refusal;
  } cases[] = {
      {"Nowhere", "echo", {}, "there is no module named Nowhere"},
      {"HostProbeModule", "nothing", {}, "HostProbeModule has no method named nothing"},
      {"HostProbeModule", "describe", {"clip", true}, "HostProbeModule.describe: takes 4 arguments, not 2"},
      {"HostProbeModule", "describe", {"clip", "yes", 1, nullptr},
       "HostProbeModule.describe: argument 2 must be a boolean, not a string"},
      {"HostProbeModule", "describe", {"clip", true, 1, 5},
       "HostProbeModule.describe: argument 4 must be a string, not a number"},
      {"HostProbeModule", "count", {1.5}, "HostProbeModule.count: argument 1 must be an integer, not a number"},
  };
  // Refusals come back on the call object; argument positions in the messages count from 1.
  for (const auto& each : cases) {
    auto call = driver.call(each.module, each.method, each.values);
    EXPECT_EQ(call->refusal(), each.refusal);
  }
}

TEST(ScriptHostTest, ExceptionInAMethodBecomesARejectionAndALogLine) {
  test_support::LogCapture log;
  ScriptHostDriver driver;
  auto call = driver.callAndWait("HostProbeModule", "explode");
  EXPECT_EQ(call->rejection().code, "EXCEPTION");
  EXPECT_EQ(call->rejection().message, "boom");
  EXPECT_TRUE(log.contains("Exception in script method HostProbeModule.explode: boom"));
}

TEST(ScriptHostTest, MethodsRunOnTheModulesOwnQueueElseOnASerialQueueOfTheHostPerModule) {
  ScriptHostDriver driver;
  auto probe = driver.callAndWait("HostProbeModule", "whereAmI")->resolvedValue();
  // Without a queue of its own, a module runs on a host queue labelled "ScriptModule." followed by
  // its name, off the main thread.
  EXPECT_EQ(probe.find("label")->asString(), "ScriptModule.HostProbeModule");
  EXPECT_TRUE(probe.find("current")->asBool());
  EXPECT_FALSE(probe.find("main")->asBool());
  EXPECT_EQ(driver.callAndWait("MainSetup", "where")->resolvedValue(), Value(true));

  // Each host gives each module its own queue.
  ScriptHostDriver other;
  // Queues belong to a host and a module together, so the same module in two hosts gets two
  // different queues.
  EXPECT_NE(driver.host().module("HostProbeModule")->methodQueue(), other.host().module("HostProbeModule")->methodQueue());
}

TEST(ScriptHostTest, MainQueueSetupModulesAreMadeOnTheMainThreadAtStartOthersOnFirstUse) {
  // Starting makes the main-queue-setup modules at once on the main thread; other modules are made
  // the first time they are looked up.
  auto host = ScriptHost::make();
  host->start();
  auto mainSetup = host->module<MainSetupModule>("MainSetup");
  ASSERT_NE(mainSetup, nullptr);
  EXPECT_TRUE(mainSetup->madeOnMainThread);

  std::shared_ptr<ScriptModule> madeInBackground;
  auto queue = DispatchQueue::make("elsewhere");
  // The first lookup from a background queue makes the module there, and every later lookup
  // returns that same instance.
  queue->sync([&] { madeInBackground = host->module("HostProbeModule"); });
  EXPECT_EQ(host->module("HostProbeModule"), madeInBackground);
}

TEST(ScriptHostTest, ConstantsAreReadOnce) {
  ScriptHostDriver driver;
  int before = constantReads.load();
  // The second read returns the stored dictionary without calling moduleConstants again.
  EXPECT_EQ(driver.host().constants("HostProbeModule"), (Dictionary{{"EVENT_PROBE", "HostProbe.probe"}}));
  EXPECT_EQ(driver.host().constants("HostProbeModule"), (Dictionary{{"EVENT_PROBE", "HostProbe.probe"}}));
  EXPECT_EQ(constantReads.load(), before + 1);
}

TEST(ScriptHostTest, ModulesAreConnectedUntilTheHostIsInvalidated) {
  auto host = ScriptHost::make();
  host->start();
  auto module = host->module("HostProbeModule");
  EXPECT_TRUE(module->isConnected());
  EXPECT_EQ(module->scriptHost(), host);

  // Invalidation disconnects each module the host has made, clears its host pointer, and refuses
  // further calls with a reason.
  host->invalidate();
  EXPECT_FALSE(module->isConnected());
  EXPECT_EQ(module->scriptHost(), nullptr);
  EXPECT_EQ(host->callMethod("HostProbeModule", "echo", {}).error(), "the script host is invalidated");

  std::weak_ptr<ScriptHost> gone = host;
  host.reset();
  // Pumping the main loop is what lets the host go; the module stays disconnected after it is
  // freed.
  EXPECT_TRUE(test_support::pumpUntil([&] { return gone.expired(); }));  // once its queued work ran
  EXPECT_FALSE(module->isConnected());
}
