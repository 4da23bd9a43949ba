#include "platform/ScriptHost/JavaScriptMethodCalls.h"

#include <optional>
#include <string>

#include "platform/ScriptHost/ScriptCall.h"
#include "platform/ScriptHost/ScriptObjectAccess.h"
#include "platform/ScriptHost/ScriptString.h"

namespace platform {

// What a module method's function object carries: the method's index in methods_.
struct JavaScriptMethodCalls::MethodBinding {
  JavaScriptMethodCalls* calls;
  size_t index;
};

JavaScriptMethodCalls::JavaScriptMethodCalls(JavaScriptEngine& engine, JSGlobalContextRef context)
    : engine_(engine), context_(context), pendingPromises_(JSObjectMakeArray(context, 0, nullptr, nullptr)) {
  JSValueProtect(context_, pendingPromises_);
}

JavaScriptMethodCalls::~JavaScriptMethodCalls() { JSValueUnprotect(context_, pendingPromises_); }

std::span<const JavaScriptNativeEntry> JavaScriptMethodCalls::natives() {
  static const JavaScriptNativeEntry kNatives[] = {
      {"moduleNames", &JavaScriptMethodCalls::nativeModuleNames},
      {"moduleConfig", &JavaScriptMethodCalls::nativeModuleConfig},
  };
  return kNatives;
}

JSValueRef JavaScriptMethodCalls::nativeModuleNames(JavaScriptEngine& engine, JSContextRef ctx, size_t,
                                                    const JSValueRef[], JSValueRef*) {
  Array names;
  if (auto host = engine.host()) {
    for (auto& name : host->moduleNames()) names.push_back(std::move(name));
  }
  return engine.values().toScript(ctx, Value(std::move(names)));
}

JSValueRef JavaScriptMethodCalls::nativeModuleConfig(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                                     const JSValueRef arguments[], JSValueRef*) {
  if (count < 1) return JSValueMakeNull(ctx);
  return engine.methods().moduleConfig(ctx, textOf(ctx, arguments[0]));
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
JSValueRef JavaScriptMethodCalls::moduleConfig(JSContextRef ctx, const std::string& name) {
  auto host = engine_.host();
  if (!host) return JSValueMakeNull(ctx);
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
  auto config = const_cast<JSObjectRef>(engine_.values().toScript(
      ctx, Dictionary{{"constants", host->constants(name)}, {"methods", std::move(methods)}}));
  auto list = const_cast<JSObjectRef>(property(ctx, config, "methods"));
  for (size_t i = first; i < methods_.size(); ++i) {
    auto method = const_cast<JSObjectRef>(JSObjectGetPropertyAtIndex(ctx, list, static_cast<unsigned>(i - first), nullptr));
    setProperty(ctx, method, "function", makeMethodFunction(ctx, i));
  }
  return config;
}

JSClassRef JavaScriptMethodCalls::methodFunctionClass() {
  static JSClassRef made = makeFunctionClass("NativeMethod", callMethodFunction, finalizeMethodFunction);
  return made;
}

JSValueRef JavaScriptMethodCalls::callMethodFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef,
                                                     size_t count, const JSValueRef arguments[],
                                                     JSValueRef* exception) {
  auto* binding = static_cast<MethodBinding*>(JSObjectGetPrivate(function));
  if (!binding) return JSValueMakeUndefined(ctx);
  return binding->calls->callMethod(ctx, binding->index, count, arguments, exception);
}

void JavaScriptMethodCalls::finalizeMethodFunction(JSObjectRef function) {
  delete static_cast<MethodBinding*>(JSObjectGetPrivate(function));
}

JSObjectRef JavaScriptMethodCalls::makeMethodFunction(JSContextRef ctx, size_t index) {
  JSObjectRef function = JSObjectMake(ctx, methodFunctionClass(), new MethodBinding{this, index});
  // A function's prototype, so that call, apply and bind work on it as on any function.
  JSObjectSetPrototype(ctx, function, engine_.functionPrototype());
  return function;
}

JSValueRef JavaScriptMethodCalls::callMethod(JSContextRef ctx, size_t index, size_t count,
                                             const JSValueRef arguments[], JSValueRef* exception) {
  auto host = engine_.host();
  if (!host || index >= methods_.size()) {
    *exception = engine_.makeTypeError(ctx, "the script host is gone");
    return nullptr;
  }
  const ScriptMethodTarget& target = methods_[index];
  const ScriptMethodDescriptor& descriptor = *target.descriptor;

  JSObjectRef resolve = nullptr, reject = nullptr, promise = nullptr;
  if (descriptor.returnsPromise) promise = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, nullptr);
  auto refuse = [&](const std::string& message) -> JSValueRef {
    JSValueRef error = engine_.makeTypeError(ctx, message);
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
        call.callbacks.push_back(makeCallback(engine_.retain(argument)));
        break;
      case ScriptMethodDescriptor::ParameterKind::value: {
        if (!argument) {
          call.values.emplace_back();
          break;
        }
        auto converted = engine_.values().fromScript(ctx, argument);
        if (!converted) return refuse(position() + ": " + converted.error());
        call.values.push_back(std::move(*converted));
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
  return returned ? engine_.values().toScript(ctx, *returned) : JSValueMakeUndefined(ctx);
}

ScriptCallback JavaScriptMethodCalls::makeCallback(std::shared_ptr<JavaScriptEngine::Retained> function) {
  return [function = std::move(function), engine = engine_.weak_from_this(), queue = engine_.queue()](Array arguments) {
    queue->async([function, engine, arguments = std::move(arguments)] {
      auto alive = engine.lock();
      if (!alive || !alive->usable()) return;
      JSGlobalContextRef context = alive->context();
      JSValueRef converted = alive->values().toScript(context, Value(arguments));
      // The callback receives the elements of the array as its arguments.
      JSObjectRef apply = const_cast<JSObjectRef>(property(context, function->object(), "apply"));
      if (!asFunction(context, apply)) return;
      JSValueRef applyArguments[] = {JSValueMakeUndefined(context), converted};
      JSValueRef exception = nullptr;
      JSObjectCallAsFunction(context, apply, function->object(), 2, applyArguments, &exception);
      alive->methods().endTurn();
      if (exception) alive->report(exception);
    });
  };
}

size_t JavaScriptMethodCalls::holdPromise(JSContextRef ctx, JSObjectRef resolve, JSObjectRef reject) {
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

std::pair<JSObjectRef, JSObjectRef> JavaScriptMethodCalls::releasePromise(size_t slot) {
  auto at = [&](size_t index) {
    return const_cast<JSObjectRef>(JSObjectGetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(index), nullptr));
  };
  std::pair<JSObjectRef, JSObjectRef> functions{at(2 * slot), at(2 * slot + 1)};
  JSObjectSetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(2 * slot), JSValueMakeUndefined(context_), nullptr);
  JSObjectSetPropertyAtIndex(context_, pendingPromises_, static_cast<unsigned>(2 * slot + 1), JSValueMakeUndefined(context_), nullptr);
  freePromiseSlots_.push_back(slot);
  return functions;
}

ScriptPromise::Settle JavaScriptMethodCalls::promiseSettle(size_t slot) {
  // Lets go of the slot on the script queue once the settle goes, answered or not.
  struct Hold {
    Hold(std::weak_ptr<JavaScriptEngine> engine, std::shared_ptr<DispatchQueue> queue, size_t slot)
        : engine(std::move(engine)), queue(std::move(queue)), slot(slot) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    std::weak_ptr<JavaScriptEngine> engine;
    std::shared_ptr<DispatchQueue> queue;
    size_t slot;
    std::optional<ScriptPromiseOutcome> outcome;  // set by the settle
    ~Hold() {
      queue->async([engine = std::move(engine), slot = slot, outcome = std::move(outcome)] {
        auto alive = engine.lock();
        if (!alive) return;
        auto [resolve, reject] = alive->methods().releasePromise(slot);
        if (outcome) alive->methods().settle(resolve, reject, *outcome);
      });
    }
  };
  auto hold = std::make_shared<Hold>(engine_.weak_from_this(), engine_.queue(), slot);
  return [hold = std::move(hold)](ScriptPromiseOutcome outcome) mutable {
    hold->outcome = std::move(outcome);
    hold.reset();
  };
}

void JavaScriptMethodCalls::settle(JSObjectRef resolve, JSObjectRef reject, const ScriptPromiseOutcome& outcome) {
  if (!engine_.usable()) return;
  if (const auto* value = std::get_if<Value>(&outcome)) {
    engine_.call(resolve, {engine_.values().toScript(context_, *value)});
    return;
  }
  const auto& rejection = std::get<ScriptRejection>(outcome);
  JSValueRef exception = nullptr;
  JSValueRef arguments[] = {
      rejection.code ? makeString(context_, *rejection.code) : JSValueMakeNull(context_),
      rejection.message ? makeString(context_, *rejection.message) : JSValueMakeNull(context_),
      rejection.error ? engine_.values().toScript(context_, Value(rejection.error)) : JSValueMakeNull(context_)};
  JSValueRef error = JSObjectCallAsFunction(context_, engine_.hook("makeRejection"), nullptr, 3, arguments, &exception);
  if (exception) {
    engine_.report(exception);
    return;
  }
  engine_.call(reject, {error});
}

}  // namespace platform

