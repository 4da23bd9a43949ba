#include "platform/ScriptHost/JavaScriptRuntime.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URLSession.h"
#include "platform/ScriptHost/JavaScriptPrelude.h"
#include "platform/ScriptHost/ScriptEngineHost.h"
#include "platform/ScriptHost/ScriptMethodBatch.h"

// Exported by the engine's library, though left out of its public headers: the engine calls function
// with (promise, reason) for each rejected promise that no handler took by the end of a microtask drain.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef context,
                                                                        JSObjectRef function, JSValueRef* exception);

namespace platform {
namespace {

constexpr char kPreludeFileName[] = "[script host prelude]";
// Bounds of a value crossing either way: nesting, and parts in all (a graph that shares one part many
// times over is copied at each place).
constexpr int kMaxValueDepth = 64;
constexpr size_t kMaxValueNodes = 100000;
constexpr double kMaxSafeInteger = 9007199254740992.0;

// The UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
std::vector<JSChar> utf16(std::string_view text) {
  std::vector<JSChar> units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 1) {
      code = byte;
    } else if (length > 1 && i + length <= text.size()) {
      code = byte & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          code = 0xFFFD;
          length = k;
          break;
        }
        code = (code << 6) | (next & 0x3F);
      }
    } else {
      length = 1;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<JSChar>(code));
    }
    i += length;
  }
  return units;
}

// The UTF-8 of an engine string; a lone surrogate becomes U+FFFD.
std::string utf8(JSStringRef string) {
  const JSChar* units = JSStringGetCharactersPtr(string);
  size_t count = JSStringGetLength(string);
  std::string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

// An engine string owned here.
class ScriptString {
 public:
  explicit ScriptString(std::string_view text) {
    // Plain ASCII is kept as one byte a character by the engine, which reads a large script faster so.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c > 0; });
    if (ascii) {
      string_ = JSStringCreateWithUTF8CString(std::string(text).c_str());
      return;
    }
    auto units = utf16(text);
    string_ = JSStringCreateWithCharacters(units.data(), units.size());
  }
  explicit ScriptString(const char* text) : string_(JSStringCreateWithUTF8CString(text)) {}
  static ScriptString adopt(JSStringRef string) { return ScriptString(string); }
  ~ScriptString() {
    if (string_) JSStringRelease(string_);
  }
  ScriptString(ScriptString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;

  JSStringRef get() const { return string_; }
  std::string text() const { return string_ ? utf8(string_) : std::string(); }

 private:
  explicit ScriptString(JSStringRef string) : string_(string) {}
  JSStringRef string_;
};

JSValueRef makeString(JSContextRef ctx, std::string_view text) {
  ScriptString string(text);
  return JSValueMakeString(ctx, string.get());
}

// The string form of any value, as String(value) gives it; empty when that throws.
std::string textOf(JSContextRef ctx, JSValueRef value) {
  JSValueRef exception = nullptr;
  JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
  if (!string) return {};
  return ScriptString::adopt(string).text();
}

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name) {
  ScriptString key(name);
  return JSObjectGetProperty(ctx, object, key.get(), nullptr);
}

void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  ScriptString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSObjectRef asFunction(JSContextRef ctx, JSValueRef value) {
  if (!value || !JSValueIsObject(ctx, value)) return nullptr;
  auto object = const_cast<JSObjectRef>(value);
  return JSObjectIsFunction(ctx, object) ? object : nullptr;
}

// A timer of the script, shared with the work scheduled on the clock.
struct ScriptTimer {
  std::shared_ptr<Clock> clock;
  Clock::Duration interval{0};
  bool repeats = false;
  std::mutex mutex;  // guards scheduleId and cancelled: armed on the clock's thread, cancelled on the script queue
  Clock::ScheduleId scheduleId = 0;
  bool cancelled = false;

  void cancel() {
    Clock::ScheduleId id;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      id = scheduleId;
    }
    clock->cancel(id);
  }
  bool isCancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }
};

}  // namespace

// Everything that touches the engine. Its members run on the script queue.
class JavaScriptRuntime::Engine : public std::enable_shared_from_this<JavaScriptRuntime::Engine> {
 public:
  Engine(std::weak_ptr<ScriptEngineHost> host, std::shared_ptr<DispatchQueue> queue)
      : host_(std::move(host)), queue_(std::move(queue)), context_(JSGlobalContextCreate(nullptr)) {}

  ~Engine() {
    cancelTimers();
    for (JSValueRef value : {static_cast<JSValueRef>(hooks_), static_cast<JSValueRef>(native_),
                             static_cast<JSValueRef>(pendingPromises_)}) {
      if (value) JSValueUnprotect(context_, value);
    }
    JSGlobalContextRelease(context_);
  }

  bool install();
  bool evaluate(std::string_view source, const std::string& fileName, std::string* error);
  void deliverEvent(const std::string& name, const std::optional<Value>& body);
  bool runApplication(const std::string& componentName, int64_t rootTag, const Dictionary& initialProperties,
                      std::string* error);
  void invalidate() {
    invalidated_ = true;
    cancelTimers();
  }

 private:
  using Native = JSValueRef (Engine::*)(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                        JSValueRef* exception);
  // What a native function object carries.
  struct NativeBinding {
    Engine* engine;
    Native native;
  };
  // What a module method's function object carries: the method's index in methods_.
  struct MethodBinding {
    Engine* engine;
    size_t index;
  };

  // A script value kept alive while native code holds it; let go of on the script queue.
  class Retained {
   public:
    Retained(std::weak_ptr<Engine> engine, std::shared_ptr<DispatchQueue> queue, JSGlobalContextRef context,
             JSValueRef value)
        : engine_(std::move(engine)), queue_(std::move(queue)), value_(value) {
      JSValueProtect(context, value_);
    }
    ~Retained() {
      queue_->async([engine = engine_, value = value_] {
        if (auto alive = engine.lock()) JSValueUnprotect(alive->context_, value);
      });
    }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;
    JSObjectRef object() const { return const_cast<JSObjectRef>(value_); }

   private:
    std::weak_ptr<Engine> engine_;
    std::shared_ptr<DispatchQueue> queue_;
    JSValueRef value_;
  };
  using RetainedPtr = std::shared_ptr<Retained>;

  // One conversion of a script value into plain data.
  struct Reading {
    std::vector<JSObjectRef> ancestors;
    size_t nodes = 0;
    std::string error;  // set once the value is refused
  };

  static JSClassRef nativeFunctionClass();
  static JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                               const JSValueRef arguments[], JSValueRef* exception);
  static void finalizeNative(JSObjectRef function);
  JSObjectRef makeNative(Native native);
  static JSClassRef methodFunctionClass();
  static JSValueRef callMethodFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                                       const JSValueRef arguments[], JSValueRef* exception);
  static void finalizeMethodFunction(JSObjectRef function);
  // The function the script calls a module's method by: it goes straight to callMethod.
  JSObjectRef makeMethodFunction(JSContextRef ctx, size_t index);
  // Checks and converts the arguments by the method's parameter kinds and hands the call to the host.
  JSValueRef callMethod(JSContextRef ctx, size_t index, size_t count, const JSValueRef arguments[],
                        JSValueRef* exception);
  // Hands the method calls this turn of the script made to their queues.
  void endTurn() { pendingCalls_.flush(); }

  bool usable() const { return !invalidated_; }
  JSObjectRef hook(const char* name) { return const_cast<JSObjectRef>(property(context_, hooks_, name)); }
  // Calls a function of the script; logs what it throws.
  bool call(JSObjectRef function, std::initializer_list<JSValueRef> arguments, std::string* error = nullptr);
  std::string describe(JSValueRef error);
  void report(JSValueRef error, std::string* description = nullptr);
  JSValueRef makeTypeError(JSContextRef ctx, const std::string& message);

  JSValueRef toScript(JSContextRef ctx, const Value& value, int depth = 0);
  JSValueRef toScriptObject(JSContextRef ctx, const Dictionary& dictionary, int depth);
  // The plain data of a script value; none for undefined and symbols (left out of objects, null in
  // arrays), and none with reading.error set when the value is refused.
  std::optional<Value> fromScript(JSContextRef ctx, JSValueRef value, Reading& reading, int depth = 0);
  std::optional<Value> fromScriptObject(JSContextRef ctx, JSObjectRef object, Reading& reading, int depth);
  // A whole argument as data (undefined is null), or a TypeError in exception.
  std::optional<Value> argumentValue(JSContextRef ctx, JSValueRef value, const std::string& what,
                                     JSValueRef* exception);

  RetainedPtr retain(JSValueRef value) {
    return std::make_shared<Retained>(weak_from_this(), queue_, context_, value);
  }
  ScriptCallback makeCallback(RetainedPtr function);
  void settle(JSObjectRef resolve, JSObjectRef reject, const ScriptPromiseOutcome& outcome);

  // The resolve and reject functions of the promises native code still has to answer, kept in a
  // script array that the engine protects, two entries per slot: cheaper than protecting each.
  size_t holdPromise(JSContextRef ctx, JSObjectRef resolve, JSObjectRef reject);
  // Empties the slot and answers what it held.
  std::pair<JSObjectRef, JSObjectRef> releasePromise(size_t slot);
  // The promise's one outcome, or its release when native code let go of it unanswered.
  ScriptPromise::Settle promiseSettle(size_t slot);

  void scheduleTimer(int64_t id, double milliseconds, bool repeats);
  void arm(const std::shared_ptr<ScriptTimer>& timer, int64_t id, Clock::Duration deadline);
  void fireTimer(int64_t id);
  void cancelTimers();

  // The natives the prelude receives.
  JSValueRef nativeModuleNames(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeModuleConfig(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativePrint(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeReportError(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeUnhandledRejection(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                      JSValueRef* exception);
  JSValueRef nativeScheduleTimer(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeCancelTimer(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeCreateView(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeUpdateView(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeSetFrame(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeAddChild(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeRemoveView(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);
  JSValueRef nativeViewManagerConfig(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                     JSValueRef* exception);
  JSValueRef nativeFetch(JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef* exception);

  const std::weak_ptr<ScriptEngineHost> host_;
  const std::shared_ptr<DispatchQueue> queue_;
  const JSGlobalContextRef context_;
  JSObjectRef native_ = nullptr;  // protected while the engine lives
  JSObjectRef hooks_ = nullptr;   // protected while the engine lives
  JSObjectRef objectKeys_ = nullptr;  // Object.keys, kept alive by hooks_
  JSValueRef functionPrototype_ = nullptr;  // Function.prototype, kept alive by hooks_
  JSObjectRef pendingPromises_ = nullptr;  // protected while the engine lives; see holdPromise
  std::vector<size_t> freePromiseSlots_;
  size_t promiseSlots_ = 0;
  bool invalidated_ = false;
  std::vector<ScriptMethodTarget> methods_;  // by the index their function objects carry
  ScriptMethodBatch pendingCalls_;  // the calls of the running turn, handed on when it ends
  std::map<int64_t, std::shared_ptr<ScriptTimer>> timers_;
};

std::shared_ptr<JavaScriptRuntime> JavaScriptRuntime::make(std::weak_ptr<ScriptEngineHost> host,
                                                           std::shared_ptr<DispatchQueue> queue) {
  std::shared_ptr<JavaScriptRuntime> runtime(new JavaScriptRuntime());
  runtime->engine_ = std::make_shared<Engine>(std::move(host), std::move(queue));
  if (!runtime->engine_->install()) return nullptr;
  return runtime;
}

JavaScriptRuntime::~JavaScriptRuntime() = default;

bool JavaScriptRuntime::evaluate(std::string_view source, const std::string& fileName, std::string* error) {
  return engine_->evaluate(source, fileName, error);
}

void JavaScriptRuntime::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  engine_->deliverEvent(name, body);
}

bool JavaScriptRuntime::runApplication(const std::string& componentName, int64_t rootTag,
                                       const Dictionary& initialProperties, std::string* error) {
  return engine_->runApplication(componentName, rootTag, initialProperties, error);
}

void JavaScriptRuntime::invalidate() { engine_->invalidate(); }

void JavaScriptRuntime::prepareEngine() {
  // Joined at exit, so the process never ends while the engine is starting.
  static std::jthread starting([] { JSGlobalContextRelease(JSGlobalContextCreate(nullptr)); });
}

namespace {

// A class of callable objects whose private data the finalizer deletes.
JSClassRef makeFunctionClass(const char* name, JSObjectCallAsFunctionCallback call, JSObjectFinalizeCallback finalize) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.callAsFunction = call;
  definition.finalize = finalize;
  return JSClassCreate(&definition);
}

}  // namespace

JSClassRef JavaScriptRuntime::Engine::nativeFunctionClass() {
  static JSClassRef made = makeFunctionClass("NativeFunction", callNative, finalizeNative);
  return made;
}

JSValueRef JavaScriptRuntime::Engine::callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                                                 const JSValueRef arguments[], JSValueRef* exception) {
  auto* binding = static_cast<NativeBinding*>(JSObjectGetPrivate(function));
  if (!binding) return JSValueMakeUndefined(ctx);
  JSValueRef answer = (binding->engine->*binding->native)(ctx, count, arguments, exception);
  return answer ? answer : JSValueMakeUndefined(ctx);
}

void JavaScriptRuntime::Engine::finalizeNative(JSObjectRef function) {
  delete static_cast<NativeBinding*>(JSObjectGetPrivate(function));
}

JSObjectRef JavaScriptRuntime::Engine::makeNative(Native native) {
  return JSObjectMake(context_, nativeFunctionClass(), new NativeBinding{this, native});
}

JSClassRef JavaScriptRuntime::Engine::methodFunctionClass() {
  static JSClassRef made = makeFunctionClass("NativeMethod", callMethodFunction, finalizeMethodFunction);
  return made;
}

JSValueRef JavaScriptRuntime::Engine::callMethodFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef,
                                                         size_t count, const JSValueRef arguments[],
                                                         JSValueRef* exception) {
  auto* binding = static_cast<MethodBinding*>(JSObjectGetPrivate(function));
  if (!binding) return JSValueMakeUndefined(ctx);
  return binding->engine->callMethod(ctx, binding->index, count, arguments, exception);
}

void JavaScriptRuntime::Engine::finalizeMethodFunction(JSObjectRef function) {
  delete static_cast<MethodBinding*>(JSObjectGetPrivate(function));
}

JSObjectRef JavaScriptRuntime::Engine::makeMethodFunction(JSContextRef ctx, size_t index) {
  JSObjectRef function = JSObjectMake(ctx, methodFunctionClass(), new MethodBinding{this, index});
  // A function's prototype, so that call, apply and bind work on it as on any function.
  JSObjectSetPrototype(ctx, function, functionPrototype_);
  return function;
}

bool JavaScriptRuntime::Engine::install() {
  static const std::pair<const char*, Native> kNatives[] = {
      {"moduleNames", &Engine::nativeModuleNames},
      {"moduleConfig", &Engine::nativeModuleConfig},
      {"print", &Engine::nativePrint},
      {"reportError", &Engine::nativeReportError},
      {"scheduleTimer", &Engine::nativeScheduleTimer},
      {"cancelTimer", &Engine::nativeCancelTimer},
      {"createView", &Engine::nativeCreateView},
      {"updateView", &Engine::nativeUpdateView},
      {"setFrame", &Engine::nativeSetFrame},
      {"addChild", &Engine::nativeAddChild},
      {"removeView", &Engine::nativeRemoveView},
      {"viewManagerConfig", &Engine::nativeViewManagerConfig},
      {"fetch", &Engine::nativeFetch},
  };
  native_ = JSObjectMake(context_, nullptr, nullptr);
  JSValueProtect(context_, native_);
  pendingPromises_ = JSObjectMakeArray(context_, 0, nullptr, nullptr);
  JSValueProtect(context_, pendingPromises_);
  for (const auto& [name, native] : kNatives) setProperty(context_, native_, name, makeNative(native));
  setProperty(context_, native_, "preludeFileName", makeString(context_, kPreludeFileName));

  ScriptString source(std::string_view(kJavaScriptPrelude, kJavaScriptPreludeSize));
  ScriptString fileName(kPreludeFileName);
  JSValueRef exception = nullptr;
  JSValueRef install = JSEvaluateScript(context_, source.get(), nullptr, fileName.get(), 1, &exception);
  JSObjectRef installFunction = exception ? nullptr : asFunction(context_, install);
  JSValueRef hooks = nullptr;
  if (installFunction) {
    JSValueRef arguments[] = {JSContextGetGlobalObject(context_), native_};
    hooks = JSObjectCallAsFunction(context_, installFunction, nullptr, 2, arguments, &exception);
  }
  if (exception || !hooks || !JSValueIsObject(context_, hooks)) {
    NSLog("Script prelude failed: " + (exception ? textOf(context_, exception) : std::string("no hooks")));
    return false;
  }
  hooks_ = const_cast<JSObjectRef>(hooks);
  JSValueProtect(context_, hooks_);
  objectKeys_ = hook("ownKeys");
  functionPrototype_ = hook("functionPrototype");
  JSGlobalContextSetUnhandledRejectionCallback(context_, makeNative(&Engine::nativeUnhandledRejection), nullptr);
  return true;
}

std::string JavaScriptRuntime::Engine::describe(JSValueRef error) {
  JSValueRef exception = nullptr;
  JSValueRef arguments[] = {error};
  JSValueRef text = JSObjectCallAsFunction(context_, hook("describeError"), nullptr, 1, arguments, &exception);
  if (exception || !JSValueIsString(context_, text)) return "uncaught " + textOf(context_, error);
  return textOf(context_, text);
}

void JavaScriptRuntime::Engine::report(JSValueRef error, std::string* description) {
  std::string text = describe(error);
  NSLog("Script error: " + text);
  if (description) *description = std::move(text);
}

bool JavaScriptRuntime::Engine::call(JSObjectRef function, std::initializer_list<JSValueRef> arguments,
                                     std::string* error) {
  JSValueRef exception = nullptr;
  JSObjectCallAsFunction(context_, function, nullptr, arguments.size(), arguments.begin(), &exception);
  endTurn();
  if (!exception) return true;
  report(exception, error);
  return false;
}

JSValueRef JavaScriptRuntime::Engine::makeTypeError(JSContextRef ctx, const std::string& message) {
  JSValueRef arguments[] = {makeString(ctx, message)};
  return JSObjectCallAsFunction(ctx, hook("makeTypeError"), nullptr, 1, arguments, nullptr);
}

bool JavaScriptRuntime::Engine::evaluate(std::string_view source, const std::string& fileName, std::string* error) {
  if (!usable()) return false;
  ScriptString script(source);
  ScriptString url(fileName);
  JSValueRef exception = nullptr;
  JSEvaluateScript(context_, script.get(), nullptr, url.get(), 1, &exception);
  endTurn();
  if (!exception) return true;
  report(exception, error);
  return false;
}

void JavaScriptRuntime::Engine::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  if (!usable()) return;
  call(hook("emitEvent"), {makeString(context_, name), JSValueMakeBoolean(context_, body.has_value()),
                           body ? toScript(context_, *body) : JSValueMakeUndefined(context_)});
}

bool JavaScriptRuntime::Engine::runApplication(const std::string& componentName, int64_t rootTag,
                                               const Dictionary& initialProperties, std::string* error) {
  if (!usable()) return false;
  return call(hook("runApplication"),
              {makeString(context_, componentName),
               toScript(context_, Dictionary{{"rootTag", rootTag}, {"initialProps", initialProperties}})},
              error);
}

JSValueRef JavaScriptRuntime::Engine::toScript(JSContextRef ctx, const Value& value, int depth) {
  if (depth > kMaxValueDepth) {
    NSLog("A value for the script is nested more than " + std::to_string(kMaxValueDepth) + " deep; it crosses as null.");
    return JSValueMakeNull(ctx);
  }
  switch (value.type()) {
    case Value::Type::null:
      return JSValueMakeNull(ctx);
    case Value::Type::boolean:
      return JSValueMakeBoolean(ctx, value.asBool());
    case Value::Type::integer:
    case Value::Type::real:
      return JSValueMakeNumber(ctx, value.asDouble());
    case Value::Type::string:
      return makeString(ctx, value.asString());
    case Value::Type::array: {
      // Made first and filled in place, so each element is reachable from a rooted value.
      JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
      unsigned index = 0;
      for (const auto& element : value.asArray()) {
        JSObjectSetPropertyAtIndex(ctx, array, index++, toScript(ctx, element, depth + 1), nullptr);
      }
      return array;
    }
    case Value::Type::dictionary:
      return toScriptObject(ctx, value.asDictionary(), depth);
    case Value::Type::data: {
      const Data& data = value.asData();
      JSObjectRef bytes = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, data.size(), nullptr);
      if (bytes && data.size() > 0) std::memcpy(JSObjectGetTypedArrayBytesPtr(ctx, bytes, nullptr), data.data(), data.size());
      return bytes ? static_cast<JSValueRef>(bytes) : JSValueMakeNull(ctx);
    }
    case Value::Type::date:
      return JSValueMakeNumber(ctx, value.asDate().timeIntervalSince1970() * 1000);
    case Value::Type::error: {
      const ErrorPtr& error = value.asError();
      if (!error) return JSValueMakeNull(ctx);
      return toScriptObject(ctx,
                            Dictionary{{"domain", error->domain()},
                                       {"code", error->code()},
                                       {"message", error->localizedDescription()},
                                       {"userInfo", error->userInfo()}},
                            depth);
    }
  }
  return JSValueMakeNull(ctx);
}

JSValueRef JavaScriptRuntime::Engine::toScriptObject(JSContextRef ctx, const Dictionary& dictionary, int depth) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  for (const auto& [key, entry] : dictionary) {
    JSValueRef converted = toScript(ctx, entry, depth + 1);
    // A plain put of "__proto__" would replace the prototype; defining it keeps it a plain key.
    if (key == "__proto__") {
      JSValueRef arguments[] = {object, makeString(ctx, key), converted};
      JSObjectCallAsFunction(ctx, hook("defineEntry"), nullptr, 3, arguments, nullptr);
      continue;
    }
    ScriptString name(key);
    JSObjectSetProperty(ctx, object, name.get(), converted, kJSPropertyAttributeNone, nullptr);
  }
  return object;
}

std::optional<Value> JavaScriptRuntime::Engine::fromScript(JSContextRef ctx, JSValueRef value, Reading& reading,
                                                           int depth) {
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
    case kJSTypeSymbol:
      return std::nullopt;
    case kJSTypeNull:
      return Value();
    case kJSTypeBoolean:
      return Value(JSValueToBoolean(ctx, value));
    case kJSTypeNumber: {
      double number = JSValueToNumber(ctx, value, nullptr);
      if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kMaxSafeInteger) {
        return Value(static_cast<int64_t>(number));
      }
      return Value(number);
    }
    case kJSTypeString:
      return Value(textOf(ctx, value));
    case kJSTypeObject:
      break;
    default:
      reading.error = "a BigInt is not data";
      return std::nullopt;
  }
  auto object = const_cast<JSObjectRef>(value);
  if (JSObjectIsFunction(ctx, object)) {
    reading.error = "a function is not data";
    return std::nullopt;
  }
  if (std::find(reading.ancestors.begin(), reading.ancestors.end(), object) != reading.ancestors.end()) {
    reading.error = "value holds a cycle";
    return std::nullopt;
  }
  if (depth >= kMaxValueDepth) {
    reading.error = "value is nested too deeply";
    return std::nullopt;
  }
  if (++reading.nodes > kMaxValueNodes) {
    reading.error = "value is too large";
    return std::nullopt;
  }
  reading.ancestors.push_back(object);
  auto converted = fromScriptObject(ctx, object, reading, depth);
  reading.ancestors.pop_back();
  return converted;
}

std::optional<Value> JavaScriptRuntime::Engine::fromScriptObject(JSContextRef ctx, JSObjectRef object,
                                                                 Reading& reading, int depth) {
  JSValueRef exception = nullptr;
  JSTypedArrayType bytesType = JSValueGetTypedArrayType(ctx, object, nullptr);
  if (bytesType == kJSTypedArrayTypeArrayBuffer) {
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx, object, nullptr));
    size_t length = JSObjectGetArrayBufferByteLength(ctx, object, nullptr);
    return Value(Data(std::vector<uint8_t>(bytes, bytes + (bytes ? length : 0))));
  }
  if (bytesType != kJSTypedArrayTypeNone) {
    // The pointer is to the start of the view's buffer, not of the view.
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
    if (bytes) bytes += JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
    size_t length = JSObjectGetTypedArrayByteLength(ctx, object, nullptr);
    return Value(Data(std::vector<uint8_t>(bytes, bytes + (bytes ? length : 0))));
  }
  // Every step that may run the script's code (a getter, a proxy's trap) reports what it throws, so a
  // value that throws is refused with the engine's message.
  ScriptString toJSONName("toJSON");
  JSValueRef toJSONValue = JSObjectGetProperty(ctx, object, toJSONName.get(), &exception);
  if (exception) {
    reading.error = textOf(ctx, exception);
    return std::nullopt;
  }
  if (JSObjectRef toJSON = asFunction(ctx, toJSONValue)) {
    JSValueRef replaced = JSObjectCallAsFunction(ctx, toJSON, object, 0, nullptr, &exception);
    if (exception) {
      reading.error = textOf(ctx, exception);
      return std::nullopt;
    }
    return fromScript(ctx, replaced, reading, depth + 1);
  }
  if (JSValueIsArray(ctx, object)) {
    Array array;
    auto length = static_cast<unsigned>(JSValueToNumber(ctx, property(ctx, object, "length"), nullptr));
    array.reserve(length);
    for (unsigned i = 0; i < length; ++i) {
      JSValueRef element = JSObjectGetPropertyAtIndex(ctx, object, i, &exception);
      if (exception) {
        reading.error = textOf(ctx, exception);
        return std::nullopt;
      }
      auto converted = fromScript(ctx, element, reading, depth + 1);
      if (!reading.error.empty()) return std::nullopt;
      array.push_back(converted ? std::move(*converted) : Value());
    }
    return Value(std::move(array));
  }
  // The own enumerable keys, as JSON gives them; the engine's own enumeration would keep a throw to itself.
  JSValueRef objectArgument = object;
  JSValueRef keys = JSObjectCallAsFunction(ctx, objectKeys_, nullptr, 1, &objectArgument, &exception);
  if (exception) {
    reading.error = textOf(ctx, exception);
    return std::nullopt;
  }
  auto keyArray = const_cast<JSObjectRef>(keys);
  auto count = static_cast<unsigned>(JSValueToNumber(ctx, property(ctx, keyArray, "length"), nullptr));
  Dictionary dictionary;
  dictionary.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    JSStringRef name = JSValueToStringCopy(ctx, JSObjectGetPropertyAtIndex(ctx, keyArray, i, nullptr), nullptr);
    ScriptString key = ScriptString::adopt(name);
    JSValueRef entry = JSObjectGetProperty(ctx, object, name, &exception);
    if (exception) {
      reading.error = textOf(ctx, exception);
      return std::nullopt;
    }
    auto converted = fromScript(ctx, entry, reading, depth + 1);
    if (!reading.error.empty()) return std::nullopt;
    if (converted) dictionary.set(key.text(), std::move(*converted));
  }
  return Value(std::move(dictionary));
}

std::optional<Value> JavaScriptRuntime::Engine::argumentValue(JSContextRef ctx, JSValueRef value,
                                                              const std::string& what, JSValueRef* exception) {
  Reading reading;
  auto converted = fromScript(ctx, value, reading);
  if (!reading.error.empty()) {
    *exception = makeTypeError(ctx, what + ": " + reading.error);
    return std::nullopt;
  }
  return converted ? std::move(*converted) : Value();
}

ScriptCallback JavaScriptRuntime::Engine::makeCallback(RetainedPtr function) {
  return [function = std::move(function), engine = weak_from_this(), queue = queue_](Array arguments) {
    queue->async([function, engine, arguments = std::move(arguments)] {
      auto alive = engine.lock();
      if (!alive || !alive->usable()) return;
      JSValueRef converted = alive->toScript(alive->context_, Value(arguments));
      // The callback receives the elements of the array as its arguments.
      JSObjectRef apply = const_cast<JSObjectRef>(property(alive->context_, function->object(), "apply"));
      if (!asFunction(alive->context_, apply)) return;
      JSValueRef applyArguments[] = {JSValueMakeUndefined(alive->context_), converted};
      JSValueRef exception = nullptr;
      JSObjectCallAsFunction(alive->context_, apply, function->object(), 2, applyArguments, &exception);
      alive->endTurn();
      if (exception) alive->report(exception);
    });
  };
}

size_t JavaScriptRuntime::Engine::holdPromise(JSContextRef ctx, JSObjectRef resolve, JSObjectRef reject) {
  size_t slot = promiseSlots_;
  if (freePromiseSlots_.empty()) {
    ++promiseSlots_;
  } else {
    slot = freePromiseSlots_.back();
    freePromiseSlots_.pop_back();
  }
  JSObjectSetPropertyAtIndex(ctx, pendingPromises_, static_cast<unsigned>(2 * slot), resolve, nullptr);
  JSObjectSetPropertyAtIndex(ctx, pendingPromises_, static_cast<unsigned>(2 * slot + 1), reject, nullptr);
  return slot;
}

std::pair<JSObjectRef, JSObjectRef> JavaScriptRuntime::Engine::releasePromise(size_t slot) {
  auto at = [&](size_t index) {
    return const_cast<JSObjectRef>(JSObjectGetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(index), nullptr));
  };
  std::pair<JSObjectRef, JSObjectRef> functions{at(2 * slot), at(2 * slot + 1)};
  JSObjectSetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(2 * slot), JSValueMakeUndefined(context_), nullptr);
  JSObjectSetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(2 * slot + 1), JSValueMakeUndefined(context_), nullptr);
  freePromiseSlots_.push_back(slot);
  return functions;
}

ScriptPromise::Settle JavaScriptRuntime::Engine::promiseSettle(size_t slot) {
  // Lets go of the slot on the script queue once the settle goes, answered or not.
  struct Hold {
    Hold(std::weak_ptr<Engine> engine, std::shared_ptr<DispatchQueue> queue, size_t slot)
        : engine(std::move(engine)), queue(std::move(queue)), slot(slot) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    std::weak_ptr<Engine> engine;
    std::shared_ptr<DispatchQueue> queue;
    size_t slot;
    std::optional<ScriptPromiseOutcome> outcome;  // set by the settle
    ~Hold() {
      queue->async([engine = std::move(engine), slot = slot, outcome = std::move(outcome)] {
        auto alive = engine.lock();
        if (!alive) return;
        auto [resolve, reject] = alive->releasePromise(slot);
        if (outcome) alive->settle(resolve, reject, *outcome);
      });
    }
  };
  auto hold = std::make_shared<Hold>(weak_from_this(), queue_, slot);
  return [hold = std::move(hold)](ScriptPromiseOutcome outcome) mutable {
    hold->outcome = std::move(outcome);
    hold.reset();
  };
}

void JavaScriptRuntime::Engine::settle(JSObjectRef resolve, JSObjectRef reject, const ScriptPromiseOutcome& outcome) {
  if (!usable()) return;
  if (const auto* value = std::get_if<Value>(&outcome)) {
    call(resolve, {toScript(context_, *value)});
    return;
  }
  const auto& rejection = std::get<ScriptRejection>(outcome);
  JSValueRef exception = nullptr;
  JSValueRef arguments[] = {
      rejection.code ? makeString(context_, *rejection.code) : JSValueMakeNull(context_),
      rejection.message ? makeString(context_, *rejection.message) : JSValueMakeNull(context_),
      rejection.error ? toScript(context_, Value(rejection.error)) : JSValueMakeNull(context_)};
  JSValueRef error = JSObjectCallAsFunction(context_, hook("makeRejection"), nullptr, 3, arguments, &exception);
  if (exception) {
    report(exception);
    return;
  }
  call(reject, {error});
}

void JavaScriptRuntime::Engine::scheduleTimer(int64_t id, double milliseconds, bool repeats) {
  if (!usable()) return;
  auto timer = std::make_shared<ScriptTimer>();
  timer->clock = Clock::shared();
  timer->repeats = repeats;
  // A repeating timer waits at least a millisecond, so one clock advance cannot spin on it.
  double wait = std::max(std::isfinite(milliseconds) ? milliseconds : 0.0, repeats ? 1.0 : 0.0);
  timer->interval = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(wait));
  timers_[id] = timer;
  arm(timer, id, timer->clock->now() + timer->interval);
}

void JavaScriptRuntime::Engine::arm(const std::shared_ptr<ScriptTimer>& timer, int64_t id, Clock::Duration deadline) {
  auto scheduled = timer->clock->schedule(
      deadline, [timer, id, deadline, engine = weak_from_this(), queue = queue_] {
        if (timer->isCancelled()) return;
        queue->async([engine, id] {
          if (auto alive = engine.lock()) alive->fireTimer(id);
        });
        // The next firing is due an interval after this one, so a long clock advance fires each in turn.
        if (timer->repeats) {
          if (auto alive = engine.lock()) alive->arm(timer, id, deadline + timer->interval);
        }
      });
  bool cancelled;
  {
    std::lock_guard lock(timer->mutex);
    timer->scheduleId = scheduled;
    cancelled = timer->cancelled;
  }
  if (cancelled) timer->clock->cancel(scheduled);
}

void JavaScriptRuntime::Engine::fireTimer(int64_t id) {
  if (!usable()) return;
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  if (!found->second->repeats) timers_.erase(found);
  call(hook("fireTimer"), {JSValueMakeNumber(context_, static_cast<double>(id))});
}

void JavaScriptRuntime::Engine::cancelTimers() {
  for (auto& [id, timer] : timers_) timer->cancel();
  timers_.clear();
}

JSValueRef JavaScriptRuntime::Engine::nativeModuleNames(JSContextRef ctx, size_t, const JSValueRef[], JSValueRef*) {
  Array names;
  if (auto host = host_.lock()) {
    for (auto& name : host->moduleNames()) names.push_back(std::move(name));
  }
  return toScript(ctx, Value(std::move(names)));
}

namespace {

const char* parameterKindName(ScriptMethodDescriptor::ParameterKind kind) {
  switch (kind) {
    case ScriptMethodDescriptor::ParameterKind::value:
      return "value";
    case ScriptMethodDescriptor::ParameterKind::callback:
      return "callback";
    case ScriptMethodDescriptor::ParameterKind::optionalCallback:
      return "optionalCallback";
  }
  return "value";
}

}  // namespace

// Answers {constants, methods: [{name, promise, synchronous, parameters, function}]}; the function is
// what the script calls the method by, so the method is looked up once.
JSValueRef JavaScriptRuntime::Engine::nativeModuleConfig(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                         JSValueRef*) {
  auto host = host_.lock();
  if (!host || count < 1) return JSValueMakeNull(ctx);
  std::string name = textOf(ctx, arguments[0]);
  Array methods;
  for (auto& target : host->methodTargets(name)) {
    Array parameters;
    for (auto kind : target.descriptor->parameters) parameters.push_back(parameterKindName(kind));
    methods.push_back(Dictionary{{"name", target.descriptor->name()},
                                 {"promise", target.descriptor->returnsPromise},
                                 {"synchronous", target.descriptor->isSynchronous},
                                 {"parameters", std::move(parameters)}});
    methods_.push_back(std::move(target));
  }
  size_t first = methods_.size() - methods.size();
  auto config = const_cast<JSObjectRef>(
      toScript(ctx, Dictionary{{"constants", host->constants(name)}, {"methods", std::move(methods)}}));
  auto list = const_cast<JSObjectRef>(property(ctx, config, "methods"));
  for (size_t i = first; i < methods_.size(); ++i) {
    auto method = const_cast<JSObjectRef>(JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(i - first), nullptr));
    setProperty(ctx, method, "function", makeMethodFunction(ctx, i));
  }
  return config;
}

// A promise method answers its promise (a refusal rejects it); a synchronous one its value; any other
// a refusal throws.
JSValueRef JavaScriptRuntime::Engine::callMethod(JSContextRef ctx, size_t index, size_t count,
                                                 const JSValueRef arguments[], JSValueRef* exception) {
  auto host = host_.lock();
  if (!host || index >= methods_.size()) {
    *exception = makeTypeError(ctx, "the script host is gone");
    return nullptr;
  }
  const ScriptMethodTarget& target = methods_[index];
  const ScriptMethodDescriptor& descriptor = *target.descriptor;

  JSObjectRef resolve = nullptr, reject = nullptr, promise = nullptr;
  if (descriptor.returnsPromise) promise = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, nullptr);
  auto refuse = [&](const std::string& message) -> JSValueRef {
    JSValueRef error = makeTypeError(ctx, message);
    if (!promise) {
      *exception = error;
      return nullptr;
    }
    JSObjectCallAsFunction(ctx, reject, nullptr, 1, &error, nullptr);
    return promise;
  };

  if (count > descriptor.parameters.size()) {
    return refuse(target.name + ": takes " + std::to_string(descriptor.parameters.size()) + " arguments, not " +
                  std::to_string(count));
  }
  ScriptCall call;
  call.values.reserve(descriptor.parameters.size());
  for (size_t i = 0; i < descriptor.parameters.size(); ++i) {
    JSValueRef argument = i < count ? arguments[i] : nullptr;
    auto position = [&] { return target.name + ": argument " + std::to_string(i + 1); };
    switch (descriptor.parameters[i]) {
      case ScriptMethodDescriptor::ParameterKind::optionalCallback:
        if (!argument || JSValueIsUndefined(ctx, argument) || JSValueIsNull(ctx, argument)) {
          call.callbacks.emplace_back();
          break;
        }
        [[fallthrough]];
      case ScriptMethodDescriptor::ParameterKind::callback:
        if (!asFunction(ctx, argument)) return refuse(position() + " must be a function");
        call.callbacks.push_back(makeCallback(retain(argument)));
        break;
      case ScriptMethodDescriptor::ParameterKind::value: {
        if (!argument) {
          call.values.emplace_back();
          break;
        }
        Reading reading;
        auto converted = fromScript(ctx, argument, reading);
        if (!reading.error.empty()) return refuse(position() + ": " + reading.error);
        call.values.push_back(converted ? std::move(*converted) : Value());
        break;
      }
    }
  }
  if (promise) call.settle = promiseSettle(holdPromise(ctx, resolve, reject));
  std::optional<Value> returned;
  if (descriptor.isSynchronous) {
    // The calls made before it are on their queues when it runs, as they would be without the batch.
    endTurn();
    call.result = [&returned](Value value) { returned = std::move(value); };
  } else {
    call.batch = &pendingCalls_;
  }
  if (auto refusal = host->callMethod(target, std::move(call))) return refuse(*refusal);
  if (promise) return promise;
  return returned ? toScript(ctx, *returned) : JSValueMakeUndefined(ctx);
}

JSValueRef JavaScriptRuntime::Engine::nativePrint(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                  JSValueRef*) {
  printToConsole(count >= 1 ? textOf(ctx, arguments[0]) : std::string());
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeReportError(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                        JSValueRef*) {
  report(count >= 1 ? arguments[0] : JSValueMakeUndefined(ctx));
  return nullptr;
}

// (promise, reason), from the engine.
JSValueRef JavaScriptRuntime::Engine::nativeUnhandledRejection(JSContextRef ctx, size_t count,
                                                               const JSValueRef arguments[], JSValueRef*) {
  NSLog("Possible unhandled promise rejection: " + describe(count >= 2 ? arguments[1] : JSValueMakeUndefined(ctx)));
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeScheduleTimer(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                          JSValueRef*) {
  if (count < 3) return nullptr;
  scheduleTimer(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)),
                JSValueToNumber(ctx, arguments[1], nullptr), JSValueToBoolean(ctx, arguments[2]));
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeCancelTimer(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                        JSValueRef*) {
  if (count < 1) return nullptr;
  auto found = timers_.find(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)));
  if (found != timers_.end()) {
    found->second->cancel();
    timers_.erase(found);
  }
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeCreateView(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                       JSValueRef* exception) {
  auto host = host_.lock();
  if (!host || count < 2) return nullptr;
  auto properties = argumentValue(ctx, arguments[1], "UIManager.createView", exception);
  if (!properties) return nullptr;
  int64_t tag = host->createView(textOf(ctx, arguments[0]),
                                 properties->isDictionary() ? properties->asDictionary() : Dictionary());
  return JSValueMakeNumber(ctx, static_cast<double>(tag));
}

JSValueRef JavaScriptRuntime::Engine::nativeUpdateView(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                       JSValueRef* exception) {
  auto host = host_.lock();
  if (!host || count < 2) return nullptr;
  auto properties = argumentValue(ctx, arguments[1], "UIManager.updateView", exception);
  if (properties && properties->isDictionary()) {
    host->updateView(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)), properties->asDictionary());
  }
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeSetFrame(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                     JSValueRef*) {
  auto host = host_.lock();
  if (!host || count < 5) return nullptr;
  auto number = [&](size_t i) { return JSValueToNumber(ctx, arguments[i], nullptr); };
  host->setViewFrame(static_cast<int64_t>(number(0)), CGRect::make(number(1), number(2), number(3), number(4)));
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeAddChild(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                     JSValueRef*) {
  auto host = host_.lock();
  if (!host || count < 2) return nullptr;
  host->addChildView(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)),
                     static_cast<int64_t>(JSValueToNumber(ctx, arguments[1], nullptr)));
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeRemoveView(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                       JSValueRef*) {
  auto host = host_.lock();
  if (host && count >= 1) host->removeView(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)));
  return nullptr;
}

JSValueRef JavaScriptRuntime::Engine::nativeViewManagerConfig(JSContextRef ctx, size_t count,
                                                              const JSValueRef arguments[], JSValueRef*) {
  auto host = host_.lock();
  auto managerClass = host && count >= 1 ? host->viewManagerClass(textOf(ctx, arguments[0])) : nullptr;
  if (!managerClass) return JSValueMakeUndefined(ctx);
  Dictionary properties;
  for (const auto& property : managerClass->viewProperties) {
    Array config;
    for (auto& part : property.config()) config.push_back(std::move(part));
    properties.set(property.name, std::move(config));
  }
  return toScript(ctx, properties);
}

// (URL, method, header fields, body or null, response callback, error callback); answers a refusal
// or undefined.
JSValueRef JavaScriptRuntime::Engine::nativeFetch(JSContextRef ctx, size_t count, const JSValueRef arguments[],
                                                  JSValueRef* exception) {
  auto host = host_.lock();
  if (!host) return makeString(ctx, "the script host is gone");
  if (count < 6 || !asFunction(ctx, arguments[4]) || !asFunction(ctx, arguments[5])) {
    return makeString(ctx, "fetch needs its callbacks");
  }
  std::string text = textOf(ctx, arguments[0]);
  auto url = URL::fromString(text);
  if (!url || url->scheme().empty()) return makeString(ctx, "Invalid URL: " + text);
  URLRequest request(*url);
  request.setHTTPMethod(textOf(ctx, arguments[1]));
  auto headers = argumentValue(ctx, arguments[2], "fetch headers", exception);
  if (!headers) return nullptr;
  if (headers->isDictionary()) {
    for (const auto& [field, value] : headers->asDictionary()) {
      if (value.isString()) request.setValue(value.asString(), field);
    }
  }
  if (JSValueIsString(ctx, arguments[3])) request.setHTTPBody(Data::fromString(textOf(ctx, arguments[3])));
  auto task = host->networkSession()->dataTaskWithRequest(
      std::move(request), [onResponse = retain(arguments[4]), onError = retain(arguments[5]),
                           engine = weak_from_this(), queue = queue_](std::optional<Data> data,
                                                                      URLResponsePtr response, ErrorPtr error) {
        bool failed = error || !response;
        Value argument;
        if (failed) {
          argument = "Network request failed: " + (error ? error->localizedDescription() : std::string("no response"));
        } else {
          auto http = std::dynamic_pointer_cast<HTTPURLResponse>(response);
          Dictionary fields;
          if (http) {
            for (const auto& [field, value] : http->allHeaderFields()) fields.set(field, value);
          }
          argument = Dictionary{{"status", http ? http->statusCode() : 200},
                                {"url", response->url().absoluteString()},
                                {"headers", std::move(fields)},
                                {"body", data ? data->toString() : std::string()}};
        }
        queue->async([onResponse, onError, engine, failed, argument = std::move(argument)] {
          auto alive = engine.lock();
          if (!alive || !alive->usable()) return;
          alive->call(failed ? onError->object() : onResponse->object(), {alive->toScript(alive->context_, argument)});
        });
      });
  task->resume();
  return nullptr;
}

}  // namespace platform
