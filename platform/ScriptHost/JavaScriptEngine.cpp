/*
 * Runs a JavaScriptCore context for the host. install builds the natives object, evaluates the
 * prelude, calls the function it yields with the global object and the natives, and keeps the
 * returned hooks object. Events, the application start, timers and promise settling later enter
 * the script through those hooks, mostly through call, which then ends the method-call turn and
 * logs what was thrown. Each native is a function object whose private data binds a C++ function
 * to this engine. install must succeed before the other entry points run, since they read hooks_,
 * values_ and methods_, which it sets.
 */
#include "platform/ScriptHost/JavaScriptEngine.h"

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/JavaScriptFetch.h"
#include "platform/ScriptHost/JavaScriptMethodCalls.h"
#include "platform/ScriptHost/JavaScriptPrelude.h"
#include "platform/ScriptHost/JavaScriptViewNatives.h"
#include "platform/ScriptHost/ScriptObjectAccess.h"
#include "platform/ScriptHost/ScriptString.h"
#include "platform/ScriptHost/ScriptTimers.h"

// Exported by the engine's library, though left out of its public headers: the engine calls function
// with (promise, reason) for each rejected promise that no handler took by the end of a microtask drain.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef context,
                                                                        JSObjectRef function, JSValueRef* exception);

namespace platform {
namespace {

// The prelude's source name, used for evaluating it and also handed to the script as
// native.preludeFileName.
constexpr char kPreludeFileName[] = "[script host prelude]";

// What a native's function object carries.
struct NativeBinding {
  JavaScriptEngine* engine;
  JavaScriptNative native;
};

// A binding-less object answers undefined, and so does a native that answers nullptr (print, the
// timers). The exception pointer goes to the native unchanged.
JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef* exception) {
  auto* binding = static_cast<NativeBinding*>(JSObjectGetPrivate(function));
  if (!binding) return JSValueMakeUndefined(ctx);
  JSValueRef answer = binding->native(*binding->engine, ctx, count, arguments, exception);
  return answer ? answer : JSValueMakeUndefined(ctx);
}

// Frees the NativeBinding that makeNative allocated; the engine pointer in it is not owned.
void finalizeNative(JSObjectRef function) { delete static_cast<NativeBinding*>(JSObjectGetPrivate(function)); }

JSClassRef nativeFunctionClass() {
  // Made once, on first use, and shared by every engine in the process.
  static JSClassRef made = makeFunctionClass("NativeFunction", callNative, finalizeNative);
  return made;
}

JSValueRef nativePrint(JavaScriptEngine&, JSContextRef ctx, size_t count, const JSValueRef arguments[], JSValueRef*) {
  // With no argument, an empty line is printed.
  printToConsole(count >= 1 ? textOf(ctx, arguments[0]) : std::string());
  return nullptr;
}

JSValueRef nativeReportError(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                             JSValueRef*) {
  // With no argument, undefined is reported; the description report answers is dropped.
  engine.report(count >= 1 ? arguments[0] : JSValueMakeUndefined(ctx));
  return nullptr;
}

// (promise, reason), from the engine.
JSValueRef nativeUnhandledRejection(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                    const JSValueRef arguments[], JSValueRef*) {
  // The engine passes (promise, reason), so only the reason, arguments[1], is described.
  NSLog("Possible unhandled promise rejection: " +
        engine.describe(count >= 2 ? arguments[1] : JSValueMakeUndefined(ctx)));
  return nullptr;
}

// (id, milliseconds, repeats)
JSValueRef nativeScheduleTimer(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                               JSValueRef*) {
  // With fewer than three arguments, or once invalidated, nothing is scheduled. The id is
  // truncated, so scheduleTimer(7.9, 250, true) schedules id 7, repeating every 250 milliseconds.
  if (count < 3 || !engine.usable()) return nullptr;
  engine.timers().schedule(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)),
                           JSValueToNumber(ctx, arguments[1], nullptr), JSValueToBoolean(ctx, arguments[2]));
  return nullptr;
}

JSValueRef nativeCancelTimer(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                             JSValueRef*) {
  // Cancelling is still allowed after invalidate.
  if (count >= 1) engine.timers().cancel(static_cast<int64_t>(JSValueToNumber(ctx, arguments[0], nullptr)));
  return nullptr;
}

const JavaScriptNativeEntry kEngineNatives[] = {
    {"print", nativePrint},
    {"reportError", nativeReportError},
    {"scheduleTimer", nativeScheduleTimer},
    {"cancelTimer", nativeCancelTimer},
};

}  // namespace

JavaScriptEngine::JavaScriptEngine(std::weak_ptr<ScriptEngineHost> host, std::shared_ptr<DispatchQueue> queue)
    : host_(std::move(host)), queue_(std::move(queue)), context_(JSGlobalContextCreate(nullptr)) {}

JavaScriptEngine::~JavaScriptEngine() {
  // What holds script values lets go of them before the context goes.
  timers_.reset();
  // Both are reset before the script values are unprotected and the context released.
  methods_.reset();
  // hooks_ stays null when install failed or never ran, and native_ when it never ran; only what
  // was protected is unprotected.
  for (JSValueRef value : {static_cast<JSValueRef>(hooks_), static_cast<JSValueRef>(native_)}) {
    if (value) JSValueUnprotect(context_, value);
  }
  JSGlobalContextRelease(context_);
}

JSObjectRef JavaScriptEngine::makeNative(JavaScriptNative native) {
  // The binding is heap-allocated and freed by finalizeNative when the function object is
  // collected.
  return JSObjectMake(context_, nativeFunctionClass(), new NativeBinding{this, native});
}

void JavaScriptEngine::installNatives(std::span<const JavaScriptNativeEntry> natives) {
  // An entry with a name already set overwrites it, so the order of the installNatives calls
  // decides which wins.
  for (const auto& [name, native] : natives) setProperty(context_, native_, name, makeNative(native));
}

bool JavaScriptEngine::install() {
  // The timer fires only while the engine lives, is usable and the timers accept id as firing; the
  // prelude's fireTimer hook then gets the id.
  timers_ = std::make_unique<ScriptTimers>(queue_, [engine = weak_from_this()](int64_t id) {
    auto alive = engine.lock();
    if (!alive || !alive->usable() || !alive->timers().takeFiring(id)) return;
    alive->call(alive->hook("fireTimer"), {JSValueMakeNumber(alive->context(), static_cast<double>(id))});
  });
  methods_ = std::make_unique<JavaScriptMethodCalls>(*this, context_);
  // The prelude asks for the module names, a plain list, before it hands back the hooks that
  // objects need; the mapper is made again with them below.
  values_ = std::make_unique<ScriptValueMapper>(nullptr, nullptr);
  // Protected because only C++ holds it until the prelude receives it.
  native_ = JSObjectMake(context_, nullptr, nullptr);
  JSValueProtect(context_, native_);
  installNatives(JavaScriptMethodCalls::natives());
  installNatives(kEngineNatives);
  installNatives(javaScriptViewNatives());
  installNatives(javaScriptFetchNatives());
  setProperty(context_, native_, "preludeFileName", makeString(context_, kPreludeFileName));

  ScriptString source(std::string_view(kJavaScriptPrelude, kJavaScriptPreludeSize));
  ScriptString fileName(kPreludeFileName);
  JSValueRef exception = nullptr;
  // The prelude's completion value must be its install function.
  JSValueRef install = JSEvaluateScript(context_, source.get(), nullptr, fileName.get(), 1, &exception);
  JSObjectRef installFunction = exception ? nullptr : asFunction(context_, install);
  JSValueRef hooks = nullptr;
  if (installFunction) {
    JSValueRef arguments[] = {JSContextGetGlobalObject(context_), native_};
    hooks = JSObjectCallAsFunction(context_, installFunction, nullptr, 2, arguments, &exception);
  }
  // Fails when evaluating throws, when the result is not a function (hooks stays null, so "no
  // hooks"), when the install call throws, or when it answers a non-object. hooks_ then stays
  // null.
  if (exception || !hooks || !JSValueIsObject(context_, hooks)) {
    NSLog("Script prelude failed: " + (exception ? textOf(context_, exception) : std::string("no hooks")));
    return false;
  }
  // functionPrototype_ below is not protected itself; hooks_ holds it.
  hooks_ = const_cast<JSObjectRef>(hooks);
  JSValueProtect(context_, hooks_);
  // The mapper is now remade with the ownKeys and defineEntry hooks.
  values_ = std::make_unique<ScriptValueMapper>(hook("ownKeys"), hook("defineEntry"));
  functionPrototype_ = hook("functionPrototype");
  // A null exception pointer means a failure to set the callback goes unseen.
  JSGlobalContextSetUnhandledRejectionCallback(context_, makeNative(nativeUnhandledRejection), nullptr);
  return true;
}

JSObjectRef JavaScriptEngine::hook(const char* name) const {
  return const_cast<JSObjectRef>(property(context_, hooks_, name));
}

void JavaScriptEngine::invalidate() {
  invalidated_ = true;
  timers_->cancelAll();
}

std::string JavaScriptEngine::describe(JSValueRef error) const {
  JSValueRef exception = nullptr;
  JSValueRef arguments[] = {error};
  // If describeError throws or answers a non-string, the fallback is used: for a thrown "x",
  // "uncaught x".
  JSValueRef text = JSObjectCallAsFunction(context_, hook("describeError"), nullptr, 1, arguments, &exception);
  if (exception || !JSValueIsString(context_, text)) return "uncaught " + textOf(context_, error);
  return textOf(context_, text);
}

std::string JavaScriptEngine::report(JSValueRef error) {
  std::string text = describe(error);
  NSLog("Script error: " + text);
  return text;
}

Result<void, std::string> JavaScriptEngine::call(JSObjectRef function, std::initializer_list<JSValueRef> arguments) {
  JSValueRef exception = nullptr;
  // Called with an undefined this. endTurn follows whether or not it threw, so method calls the
  // script made before throwing are still handed on.
  JSObjectCallAsFunction(context_, function, nullptr, arguments.size(), arguments.begin(), &exception);
  methods_->endTurn();
  if (exception) return report(exception);
  return {};
}

JSValueRef JavaScriptEngine::makeTypeError(JSContextRef ctx, const std::string& message) const {
  JSValueRef arguments[] = {makeString(ctx, message)};
  // A failure of the hook itself is dropped.
  return JSObjectCallAsFunction(ctx, hook("makeTypeError"), nullptr, 1, arguments, nullptr);
}

std::optional<Value> JavaScriptEngine::argumentValue(JSContextRef ctx, JSValueRef value, const std::string& what,
                                                     JSValueRef* exception) const {
  auto converted = values_->fromScript(ctx, value);
  if (!converted) {
    *exception = makeTypeError(ctx, what + ": " + converted.error());
    return std::nullopt;
  }
  return std::move(*converted);
}

Result<void, std::string> JavaScriptEngine::evaluate(std::string_view source, const std::string& fileName) {
  // Refused with a message rather than entering the script.
  if (!usable()) return std::string("the script runtime is invalidated");
  ScriptString script(source);
  ScriptString url(fileName);
  JSValueRef exception = nullptr;
  // The completion value is discarded; only a thrown exception matters.
  JSEvaluateScript(context_, script.get(), nullptr, url.get(), 1, &exception);
  methods_->endTurn();
  if (exception) return report(exception);
  return {};
}

void JavaScriptEngine::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  if (!usable()) return;
  // The boolean lets emitEvent tell a body that is null data apart from no body.
  call(hook("emitEvent"), {makeString(context_, name), JSValueMakeBoolean(context_, body.has_value()),
                           body ? values_->toScript(context_, *body) : JSValueMakeUndefined(context_)});
}

Result<void, std::string> JavaScriptEngine::runApplication(const std::string& componentName, int64_t rootTag,
                                                           const Dictionary& initialProperties) {
  if (!usable()) return std::string("the script runtime is invalidated");
  // For example, ("Main", 11, {}) calls runApplication with "Main" and {rootTag: 11, initialProps:
  // {}}.
  return call(hook("runApplication"),
              {makeString(context_, componentName),
               values_->toScript(context_, Dictionary{{"rootTag", rootTag}, {"initialProps", initialProperties}})});
}

JavaScriptEngine::Retained::Retained(JavaScriptEngine& engine, JSValueRef value)
    : engine_(engine.weak_from_this()), queue_(engine.queue()), value_(value) {
  // Protected at once, on the caller's queue.
  JSValueProtect(engine.context(), value_);
}

JavaScriptEngine::Retained::~Retained() {
  // The unprotect is posted to the engine's queue, so the last holder may drop a Retained on any
  // queue. If the engine is gone by then, its context was released with it, and nothing is done.
  queue_->async([engine = engine_, value = value_] {
    if (auto alive = engine.lock()) JSValueUnprotect(alive->context(), value);
  });
}

std::shared_ptr<JavaScriptEngine::Retained> JavaScriptEngine::retain(JSValueRef value) {
  // Shared, so that several closures can share one protection.
  return std::make_shared<Retained>(*this, value);
}

}  // namespace platform
