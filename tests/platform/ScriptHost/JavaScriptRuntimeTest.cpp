/*
 * Drives scripts through a test host that exposes registered modules as NativeModules, and checks
 * what crosses between script and native code. This covers constants and methods, call order,
 * promise answers and TypeErrors for misfit arguments, callbacks, conversion of script values to
 * plain data, and synchronous methods. It also covers events, timers on a manual clock, logged
 * script errors and fetch through the host's URL session. JsProbe backs most tests; its record
 * method stores values under a mutex so the test thread can poll them with pumpUntil.
 */
#include "platform/ScriptHost/JavaScriptRuntime.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/Foundation/Error.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::LogCapture;
using test_support::pumpUntil;
using test_support::ScriptHostDriver;

namespace {

// What the script reaches: a promise method, a rejection, a callback, events and a value sink.
class JsProbe : public ScriptEventEmitter {
 public:
  // The script calls each method by its selector's first part, so add:to:resolver:rejecter: is
  // probe.add taking two numbers and returning a promise. The three registered with an empty
  // string and true return their result directly to the script.
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {exportScriptMethod("add:to:resolver:rejecter:", &JsProbe::add),
            exportScriptMethod("fail:rejecter:", &JsProbe::fail),
            exportScriptMethod("drop:rejecter:", &JsProbe::drop),
            exportScriptMethod("repeat:times:callback:", &JsProbe::repeat),
            exportScriptMethod("ping:", &JsProbe::ping), exportScriptMethod("record:", &JsProbe::record),
            exportScriptMethod("bytes:", &JsProbe::bytes, "", true),
            exportScriptMethod("maybe:", &JsProbe::maybe),
            exportScriptMethod("doubled:", &JsProbe::doubled, "", true),
            exportScriptMethod("clip:", &JsProbe::clip, "", true)};
  }
  // The constant gives the script the event name it listens for.
  Dictionary moduleConstants() override { return {{"EVENT_PING", "JsProbe.ping"}}; }
  std::vector<std::string> supportedEventNames() const override { return {"JsProbe.ping"}; }

  void add(double a, double b, PromiseResolver resolve, PromiseRejecter) { resolve(a + b); }
  void fail(PromiseResolver, PromiseRejecter reject) {
    // Code, message, error domain and error number become the script Error's code, message, domain
    // and nativeCode.
    reject("E_FAIL", "failed on purpose", Error::make("ProbeDomain", 3));
  }
  void drop(PromiseResolver, PromiseRejecter) {}  // lets go of its promise unanswered
  void repeat(std::string text, int64_t times, ScriptCallback callback) {
    // Calls the same callback once per count; the script sees text and index as two arguments.
    for (int64_t i = 0; i < times; ++i) callback({text, i});
  }
  struct Clip {
    std::string title;
    std::optional<double> duration;
    std::vector<std::string> tags;
    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("title", title);
      visit("duration", duration);
      visit("tags", tags);
    }
  };
  std::vector<int64_t> doubled(std::vector<int64_t> numbers) {
    // Returned directly to the script, which prints the doubled list as [2,4].
    for (auto& number : numbers) number *= 2;
    return numbers;
  }
  // A struct with visitFields reaches the script as an object, with the empty duration as null.
  Clip clip(std::string title) { return {title, std::nullopt, {"new"}}; }
  // Data reaches the script as a Uint8Array: three bytes, each 7, for a count of 3.
  Value bytes(int64_t count) { return Data(std::vector<uint8_t>(static_cast<size_t>(count), 7)); }
  void maybe(std::optional<ScriptCallback> callback) {
    // An omitted or null argument gives an empty optional, and a string is refused before the call
    // runs.
    if (callback) (*callback)({"called"});
    record(callback ? "given" : "none");
  }
  // Emits on the module's event; with no listener registered, the host logs a warning instead.
  void ping(Value body) { sendScriptEvent("JsProbe.ping", std::move(body)); }
  void record(Value value) {
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(value));
  }
  std::vector<Value> recordedValues() {
    std::lock_guard lock(mutex);
    return recorded;
  }

 private:
  std::mutex mutex;  // guards recorded: written on the method queue, read by the test
  std::vector<Value> recorded;
};
SCRIPT_REGISTER_MODULE(JsProbe);

}  // namespace

TEST(JavaScriptRuntimeTest, ScriptSeesEveryModuleWithItsConstantsAndMethods) {
  LogCapture log;
  ScriptHostDriver driver;
  // Other registered modules such as SplashScreen appear too, and each access to
  // NativeModules.JsProbe yields the same object.
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.JsProbe;"
      "console.log(probe.EVENT_PING, typeof probe.add, typeof probe.addListener, typeof NativeModules.SplashScreen.hide,"
      "            Object.keys(NativeModules).indexOf('JsProbe') >= 0, NativeModules.JsProbe === probe);"));
  EXPECT_TRUE(log.waitForConsoleLine("JsProbe.ping function function function true true")) << log.allText();
}

TEST(JavaScriptRuntimeTest, MethodsAreFunctionsAndCallsRunInTheOrderTheScriptMadeThem) {
  ScriptHostDriver driver;
  // 200 numeric calls, then one call each through call, apply and bind; all 203 must arrive in
  // script order.
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.JsProbe;"
      "for (let i = 0; i < 200; i++) probe.record(i);"
      "probe.record.call(null, 'call'); probe.record.apply(null, ['apply']); probe.record.bind(null, 'bind')();"));
  auto probe = driver.host().module<JsProbe>("JsProbe");
  // Calls run on another queue, so poll until every record has landed before comparing.
  ASSERT_TRUE(pumpUntil([&] { return probe->recordedValues().size() == 203; }));
  std::vector<Value> expected;
  for (int64_t i = 0; i < 200; ++i) expected.emplace_back(i);
  for (const char* way : {"call", "apply", "bind"}) expected.emplace_back(way);
  EXPECT_EQ(probe->recordedValues(), expected);
}

TEST(JavaScriptRuntimeTest, PromiseMethodsResolveAndRejectInTheScript) {
  LogCapture log;
  ScriptHostDriver driver;
  // A number parameter given a string rejects with a TypeError naming module, method and argument.
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.JsProbe;"
      "probe.add(2, 3.5).then(function (sum) { console.log('sum ' + sum); });"
      "probe.fail().catch(function (e) {"
      "  console.log([e instanceof Error, e.code, e.message, e.domain, e.nativeCode].join('|'));"
      "});"
      "probe.add('two', 3).catch(function (e) { console.log(e.name + ': ' + e.message); });"));
  EXPECT_TRUE(log.waitForConsoleLine("sum 5.5")) << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("true|E_FAIL|failed on purpose|ProbeDomain|3")) << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("TypeError: JsProbe.add: argument 1 must be a number, not a string")) << log.allText();
}

// The refusal comes once the call reached its queue, as its own answer: the calls around it in the
// same turn still get theirs.
TEST(JavaScriptRuntimeTest, PromiseMethodGivenAMisfitArgumentRejectsWithATypeErrorBetweenAnsweredCalls) {
  LogCapture log;
  ScriptHostDriver driver;
  // Promise.all keeps the order of the three, so one line shows the misfit rejecting while its
  // neighbours resolve.
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.JsProbe;"
      "function show(label, promise) {"
      "  return promise.then(function (sum) { return label + ' sum ' + sum; },"
      "                      function (e) { return label + ' ' + (e instanceof TypeError) + ' ' + e.message; });"
      "}"
      "Promise.all([show('before', probe.add(1, 2)), show('misfit', probe.add(1, [2])),"
      "             show('after', probe.add(4, 5))]).then(function (each) { console.log(each.join('|')); });"));
  EXPECT_TRUE(log.waitForConsoleLine(
      "before sum 3|misfit true JsProbe.add: argument 2 must be a number, not an array|after sum 9"))
      << log.allText();
}

// Answered, refused and unanswered calls in turn, over several turns: the places pending promises wait
// in are reused, and each promise still gets its own call's answer.
TEST(JavaScriptRuntimeTest, EveryPromiseGetsItsOwnAnswerWhileRefusedAndUnansweredCallsComeBetween) {
  LogCapture log;
  ScriptHostDriver driver;
  // Dropped promises never settle, so Promise.all waits only on the answered and refused calls,
  // 200 per round. The second round runs after a timer, on a later turn.
  ASSERT_TRUE(driver.evaluate(
      "var probe = NativeModules.JsProbe;"
      "function round(base) {"
      "  const sums = [];"
      "  for (let i = 0; i < 100; i++) {"
      "    sums.push(probe.add(base, i).then(function (sum) { return sum === base + i; }));"
      "    sums.push(probe.add('bad', i).then(function () { return false; }, function () { return true; }));"
      "    probe.drop();"
      "  }"
      "  return Promise.all(sums).then(function (each) { return each.every(function (right) { return right; }); });"
      "}"
      "round(0).then(function (first) {"
      "  setTimeout(function () {"
      "    round(1000).then(function (second) { console.log('answers ' + first + ' ' + second); });"
      "  }, 0);"
      "});"));
  EXPECT_TRUE(log.waitForConsoleLine("answers true true")) << log.allText();
}

TEST(JavaScriptRuntimeTest, CallbackMethodCallsTheScriptFunctionEachTime) {
  LogCapture log;
  ScriptHostDriver driver;
  ASSERT_TRUE(driver.evaluate(
      "NativeModules.JsProbe.repeat('tick', 3, function (text, i) { console.log(text + i); });"));
  // Waiting for the last tick means all three callbacks have run.
  EXPECT_TRUE(log.waitForConsoleLine("tick2")) << log.allText();
  auto lines = log.consoleLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"tick0", "tick1", "tick2"}));
}

TEST(JavaScriptRuntimeTest, ScriptValuesArriveAsPlainData) {
  LogCapture log;
  ScriptHostDriver driver;
  // Undefined drops an object key but becomes null in an array. A cycle and a graph with too many
  // paths are refused with messages, while a shared but acyclic value is copied. Functions are
  // refused. A typed array view sends only its viewed bytes, and a buffer sends all of its bytes.
  ASSERT_TRUE(driver.evaluate(
      "NativeModules.JsProbe.record({ name: 'clip', count: 2, ratio: 0.5, live: false, none: null,"
      "  skipped: undefined, list: [1, undefined, 'x'], nested: { deep: [{}] } });"
      "var cycle = {}; cycle.self = cycle;"
      "try { NativeModules.JsProbe.record(cycle); } catch (e) { console.log(e.message); }"
      // Each level holds the one below twice: 2^40 paths through 40 objects.
      "var shared = {}; for (var i = 0; i < 40; i++) shared = { left: shared, right: shared };"
      "try { NativeModules.JsProbe.record(shared); } catch (e) { console.log(e.message); }"
      "var wide = { a: 1 }; wide = [wide, wide, [wide]];"
      "NativeModules.JsProbe.record(wide);"
      "for (const data of [{ fn() {} }, [1, () => 2], () => 3]) {"
      "  try { NativeModules.JsProbe.record(data); } catch (e) { console.log(e.name + ': ' + e.message); }"
      "}"
      "NativeModules.JsProbe.record(new Uint8Array([0, 1, 255]).subarray(1));"
      "NativeModules.JsProbe.record(new Uint16Array([258]).buffer);"));
  // These refusals are thrown while the script runs, so waiting for the last one means the earlier
  // ones are logged too.
  EXPECT_TRUE(log.waitForConsoleLine("JsProbe.record: argument 1: value is too large")) << log.allText();
  EXPECT_TRUE(log.contains("JsProbe.record: argument 1: value holds a cycle")) << log.allText();
  // Five lines: the cycle, the size refusal and three function refusals.
  EXPECT_EQ(log.consoleLines().size(), 5u) << log.allText();
  EXPECT_TRUE(log.contains("TypeError: JsProbe.record: argument 1: a function is not data")) << log.allText();
  auto probe = driver.host().module<JsProbe>("JsProbe");
  // Four values are stored: the object, the shared array and the two byte values; each refused
  // call stored nothing.
  ASSERT_TRUE(pumpUntil([&] { return probe->recordedValues().size() == 4; }));
  // The subarray starts at index 1, so only bytes 1 and 255 are sent.
  EXPECT_EQ(probe->recordedValues()[2], Value(Data({1, 255})));
  // 258 is 1 times 256 plus 2, stored low byte first, giving 2 then 1.
  EXPECT_EQ(probe->recordedValues()[3], Value(Data({2, 1})));
  Dictionary expected{{"name", "clip"},
                      {"count", 2},
                      {"ratio", 0.5},
                      {"live", false},
                      {"none", nullptr},
                      {"list", Array{1, nullptr, "x"}},
                      {"nested", Dictionary{{"deep", Array{Dictionary{}}}}}};
  EXPECT_EQ(probe->recordedValues()[0], Value(expected));
  // A part shared (not cyclic) is copied at each place.
  Dictionary one{{"a", 1}};
  EXPECT_EQ(probe->recordedValues()[1], Value(Array{one, one, Array{one}}));
}

TEST(JavaScriptRuntimeTest, SynchronousMethodReturnsItsValueAndOptionalCallbacksTakeNullOrNothing) {
  LogCapture log;
  ScriptHostDriver driver;
  // bytes, doubled and clip return their values at once. maybe runs later, though its argument
  // check throws immediately for 'no'.
  ASSERT_TRUE(driver.evaluate(
      "const bytes = NativeModules.JsProbe.bytes(3);"
      "console.log(bytes instanceof Uint8Array, bytes.join(','));"
      "NativeModules.JsProbe.maybe();"
      "NativeModules.JsProbe.maybe(null);"
      "NativeModules.JsProbe.maybe((word) => console.log(word));"
      "try { NativeModules.JsProbe.maybe('no'); } catch (e) { console.log(e.message); }"
      "console.log(JSON.stringify(NativeModules.JsProbe.doubled([1, 2])), JSON.stringify(NativeModules.JsProbe.clip('x')));"
      "try { NativeModules.JsProbe.doubled([1, 'two']); } catch (e) { console.log(e.message); }"));
  EXPECT_TRUE(log.contains("[2,4] {\"title\":\"x\",\"duration\":null,\"tags\":[\"new\"]}")) << log.allText();
  EXPECT_TRUE(log.contains("JsProbe.doubled: argument 1 must be an array whose every element is an integer, not an array")) << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("called")) << log.allText();
  EXPECT_TRUE(log.contains("true 7,7,7")) << log.allText();
  EXPECT_TRUE(log.contains("JsProbe.maybe: argument 1 must be a function")) << log.allText();
  auto probe = driver.host().module<JsProbe>("JsProbe");
  ASSERT_TRUE(pumpUntil([&] { return probe->recordedValues().size() == 3; }));
  // Both the omitted and the null callback record none; the refused call records nothing.
  EXPECT_EQ(probe->recordedValues(), (std::vector<Value>{"none", "none", "given"}));
}

TEST(JavaScriptRuntimeTest, ScriptListenersReceiveEventsUntilRemoved) {
  LogCapture log;
  ScriptHostDriver driver;
  auto probe = driver.host().module<JsProbe>("JsProbe");
  // The last listener call removes the subscription, so the third ping finds no listeners.
  ASSERT_TRUE(driver.evaluate(
      "var emitter = new NativeEventEmitter(NativeModules.JsProbe);"
      "var subscription = emitter.addListener(NativeModules.JsProbe.EVENT_PING, function (body) {"
      "  console.log('ping ' + JSON.stringify(body));"
      "  if (body.last) { subscription.remove(); NativeModules.JsProbe.ping({ after: true }); }"
      "});"
      "NativeModules.JsProbe.ping({ n: 1, tags: ['a'] });"
      "NativeModules.JsProbe.ping({ n: 2, last: true });"));
  EXPECT_TRUE(log.waitForConsoleLine("ping {\"n\":2,\"last\":true}")) << log.allText();
  // The host logs this warning when it sends an event nobody listens for.
  EXPECT_TRUE(pumpUntil([&] { return log.contains("Sending `JsProbe.ping` with no listeners registered."); }));
  EXPECT_EQ(log.consoleLines(),
            (std::vector<std::string>{"ping {\"n\":1,\"tags\":[\"a\"]}", "ping {\"n\":2,\"last\":true}"}));
  // Removing the script subscription brings the module's count back to zero.
  EXPECT_EQ(probe->listenerCount(), 0);
}

TEST(JavaScriptRuntimeTest, TimersFollowTheSharedClock) {
  test_support::ManualClockScope clock;
  LogCapture log;
  ScriptHostDriver driver;
  // The interval ticks at 300, 600 and 900 ms and is then cleared, the timeout fires at 1000 ms,
  // and the 500 ms timer is cancelled first.
  ASSERT_TRUE(driver.evaluate(
      "setTimeout(function (word) { console.log('timeout ' + word); }, 1000, 'done');"
      "var cancelled = setTimeout(function () { console.log('cancelled fired'); }, 500);"
      "clearTimeout(cancelled);"
      "var ticks = 0;"
      "var interval = setInterval(function () { console.log('tick ' + (++ticks)); if (ticks === 3) clearInterval(interval); }, 300);"));
  // At 999 ms the three ticks have run but the 1000 ms timeout has not.
  clock.advance(999ms);
  EXPECT_TRUE(log.waitForConsoleLine("tick 3")) << log.allText();
  EXPECT_FALSE(log.contains("timeout done"));
  clock.advance(1ms);
  EXPECT_TRUE(log.waitForConsoleLine("timeout done")) << log.allText();
  // A long advance shows nothing else fires: the interval was cleared and the cancelled timer
  // stays silent.
  clock.advance(5s);
  // The evaluation gives a marker line, so the list below is checked once it has been logged.
  driver.evaluate("console.log('flushed');");
  EXPECT_TRUE(log.waitForConsoleLine("flushed"));
  EXPECT_EQ(log.consoleLines(),
            (std::vector<std::string>{"tick 1", "tick 2", "tick 3", "timeout done", "flushed"}));
}

TEST(JavaScriptRuntimeTest, ScriptErrorsAreLoggedWithFileLineAndMessageAndTheScriptGoesOn) {
  LogCapture log;
  ScriptHostDriver driver;
  // The log gives file and line, the error, and a stack frame where the runtime provides one. A
  // thrown non-Error is shown as uncaught with its value, and a wrong argument count is a
  // TypeError.
  struct Case {
    std::string source;
    std::string logged;
  } cases[] = {
      {"var a = 1;\nnope();\n",
       "Script error: main.jsbundle:2: ReferenceError: Can't find variable: nope\n    at global code (main.jsbundle:2:5)"},
      {"var a = 1;\n\nvar b = ;\n", "Script error: main.jsbundle:3: SyntaxError: Unexpected token ';'"},
      {"throw 42;", "Script error: uncaught 42"},
      {"NativeModules.JsProbe.ping(1, 2);\n",
       "Script error: main.jsbundle:1: TypeError: JsProbe.ping: takes 1 arguments, not 2"},
  };
  for (const auto& each : cases) {
    EXPECT_FALSE(driver.evaluate(each.source, "main.jsbundle"));
    EXPECT_TRUE(log.contains(each.logged)) << log.allText();
  }
  // Errors in code the host calls back: a listener, a timer, a rejected promise nobody handles.
  ASSERT_TRUE(driver.evaluate(
      "new NativeEventEmitter(NativeModules.JsProbe).addListener('JsProbe.ping', function () {\n"
      "  throw new Error('listener broke');\n"
      "});\n"
      "NativeModules.JsProbe.ping(null);\n"
      "setTimeout(function () { undefinedCall(); }, 0);\n"
      "Promise.reject(new Error('nobody cares'));\n",
      "later.js"));
  // These errors happen after evaluate returns, so each log line is awaited.
  EXPECT_TRUE(pumpUntil([&] {
    return log.contains("Script error: later.js:2: Error: listener broke\n    at <anonymous> (later.js:2:");
  })) << log.allText();
  EXPECT_TRUE(pumpUntil([&] { return log.contains("Script error: later.js:5: ReferenceError"); })) << log.allText();
  EXPECT_TRUE(pumpUntil([&] {
    return log.contains(
        "Possible unhandled promise rejection: later.js:6: Error: nobody cares\n    at global code (later.js:6:");
  })) << log.allText();
  // The runtime still evaluates after all the errors above.
  EXPECT_TRUE(driver.evaluate("console.log('still running');"));
  EXPECT_TRUE(log.waitForConsoleLine("still running"));
}

TEST(JavaScriptRuntimeTest, FetchLoadsThroughTheHostSessionWithTheProvidersHeader) {
  test_support::LoopbackServer server;
  using test_support::LoopbackRequest;
  using test_support::LoopbackResponse;
  server.handle("GET", "/title", [](const LoopbackRequest& request) {
    // Answers with the user-agent the request carried, plus an extra header.
    return LoopbackResponse{200, "{\"agent\": \"" + request.header("user-agent") + "\"}", "application/json",
                            {{"X-Count", "3"}}};
  });
  server.handle("POST", "/echo", [](const LoopbackRequest& request) {
    // Echoes the custom header and the body, with status 201.
    return LoopbackResponse{201, request.header("x-token") + " " + request.body, "text/plain", {}};
  });
  server.start();
  std::string closed;
  {
    // A server started then destroyed leaves a URL where connecting fails.
    test_support::LoopbackServer gone;
    gone.start();
    closed = gone.url("/");
  }
  // Sessions the host makes from here get this user-agent header; the struct below clears the
  // provider on any exit from the test.
  setURLSessionConfigurationProvider([] {
    auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
    configuration->setHTTPAdditionalHeaders({{"user-agent", "VELTARO/test"}});
    return configuration;
  });
  struct ProviderReset {
    ~ProviderReset() { setURLSessionConfigurationProvider(nullptr); }
  } reset;

  LogCapture log;
  ScriptHostDriver driver;
  // A JSON GET, a POST with a lower-case method and a custom header, a closed port and an
  // unparseable URL; both failures reject with a TypeError.
  ASSERT_TRUE(driver.evaluate(
      "fetch('" + server.url("/title") + "').then(function (response) {"
      "  return response.json().then(function (body) {"
      "    console.log(response.status + ' ' + response.ok + ' ' + response.headers.get('x-count') + ' ' + body.agent);"
      "  });"
      "});"
      "fetch('" + server.url("/echo") + "', { method: 'post', headers: { 'X-Token': 't1' }, body: 'hello' })"
      "  .then(function (response) { return response.text().then(function (text) {"
      "    console.log(response.status + ' ' + response.ok + ' ' + text); }); });"
      "fetch('" + closed + "').catch(function (e) { console.log(e.name + ': ' + e.message); });"
      "fetch('not a url').catch(function (e) { console.log(e.name + ': ' + e.message); });"));
  // The agent in the body shows the provider's header reached the server.
  EXPECT_TRUE(log.waitForConsoleLine("200 true 3 VELTARO/test")) << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("201 true t1 hello")) << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("TypeError: Network request failed: Could not connect to the server."))
      << log.allText();
  EXPECT_TRUE(log.waitForConsoleLine("TypeError: Invalid URL: not a url")) << log.allText();
}
