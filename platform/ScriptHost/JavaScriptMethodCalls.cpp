#include "platform/ScriptHost/JavaScriptMethodCalls.h"

#include <optional>
#include <string>

#include "platform/ScriptHost/ScriptCall.h"
#include "platform/ScriptHost/ScriptErrorRendering.h"
#include "platform/ScriptHost/ScriptObjectAccess.h"
#include "platform/ScriptHost/ScriptString.h"

namespace platform {

// What a module method's function object carries: the method's index in methods_.
struct JavaScriptMethodCalls::MethodBinding {
  JavaScriptMethodCalls* calls;
  size_t index;
};

JavaScriptMethodCalls::JavaScriptMethodCalls(JavaScriptEngine& engine, JSGlobalContextRef context)
    : engine_(engine), context_(context), pendingCalls_(engine.queue()) {}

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
  auto refuse = [&](const std::string& message) -> JSValueRef {
    *exception = engine_.makeTypeError(ctx, message);
    return nullptr;
  };
  if (index >= methods_.size()) return refuse("the script host is gone");
  const ScriptMethodTarget& target = methods_[index];
  const ScriptMethodDescriptor& descriptor = *target.descriptor;
  auto host = engine_.host();
  if (!host) return refuse("the script host is gone");

  if (count > descriptor.parameters.size()) {
    return refuse(*target.name + ": takes " + std::to_string(descriptor.parameters.size()) + " arguments, not " +
                  std::to_string(count));
  }
  ScriptCall call;
  call.values.reserve(descriptor.parameters.size());
  for (size_t i = 0; i < descriptor.parameters.size(); ++i) {
    JSValueRef argument = i < count ? arguments[i] : nullptr;
    auto position = [&] { return *target.name + ": argument " + std::to_string(i + 1); };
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
  // A promise method's slot is taken once the call has passed the checks made here, and is let go on
  // every later path, answered or refused. It is chosen here and returned, not passed in: reading a
  // number from the script costs a lock of the engine, making one does not.
  const size_t slot = descriptor.returnsPromise ? takeSlot() : 0;
  if (descriptor.returnsPromise) call.promise = promiseSlot(slot);
  std::optional<Value> returned;
  if (descriptor.isSynchronous) {
    // The calls made before it are on their queues when it runs, as they would be without the batch.
    endTurn();
    call.result = [&returned](Value value) { returned = std::move(value); };
  } else {
    call.batch = &pendingCalls_;
  }
  auto called = host->callMethod(target, std::move(call));
  if (!called) return refuse(called.error());
  if (descriptor.returnsPromise) return JSValueMakeNumber(ctx, static_cast<double>(slot));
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

// Where the promises of the script's calls post their outcomes: one for all of them, so a call
// shares it instead of copying the engine and the queue.
class JavaScriptMethodCalls::SlotPromiseTarget final : public ScriptPromiseSlots,
                                                       public std::enable_shared_from_this<SlotPromiseTarget> {
 public:
  SlotPromiseTarget(std::weak_ptr<JavaScriptEngine> engine, std::shared_ptr<DispatchQueue> queue)
      : engine_(std::move(engine)), queue_(std::move(queue)) {}

  std::shared_ptr<ScriptPromise> makePromise(ScriptPromise::Description description, size_t slot) const override;
  void release(size_t slot) const override { post(slot, std::nullopt); }
  // Settles the slot's script promise with outcome, or only lets go of the slot, on the script queue.
  void post(size_t slot, std::optional<ScriptPromiseOutcome> outcome) const {
    queue_->async([engine = engine_, slot, outcome = std::move(outcome)] {
      if (auto alive = engine.lock()) alive->methods().settle(slot, outcome);
    });
  }

 private:
  const std::weak_ptr<JavaScriptEngine> engine_;
  const std::shared_ptr<DispatchQueue> queue_;
};

// The promise of a call from the script, in a slot of the prelude's pending promises: its outcome, or
// the slot's release when native code lets go of it unanswered, goes to the script queue. The outcome
// travels in what is posted, not in the promise: a turn that calls much holds many promises at once,
// and each stays small.
class JavaScriptMethodCalls::SlotPromise final : public ScriptPromise {
 public:
  SlotPromise(Description description, std::shared_ptr<const SlotPromiseTarget> target, size_t slot)
      : ScriptPromise(std::move(description)), target_(std::move(target)), slot_(slot) {}
  ~SlotPromise() override {
    if (!isSettled()) target_->release(slot_);
  }

 private:
  void deliver(ScriptPromiseOutcome outcome) override { target_->post(slot_, std::move(outcome)); }

  const std::shared_ptr<const SlotPromiseTarget> target_;
  const size_t slot_;
};

std::shared_ptr<ScriptPromise> JavaScriptMethodCalls::SlotPromiseTarget::makePromise(
    ScriptPromise::Description description, size_t slot) const {
  return std::make_shared<SlotPromise>(std::move(description), shared_from_this(), slot);
}

ScriptPromiseSlot JavaScriptMethodCalls::promiseSlot(size_t slot) {
  if (!slotPromiseTarget_) {
    slotPromiseTarget_ = std::make_shared<const SlotPromiseTarget>(engine_.weak_from_this(), engine_.queue());
  }
  return ScriptPromiseSlot(slotPromiseTarget_, slot);
}

size_t JavaScriptMethodCalls::takeSlot() {
  if (freeSlots_.empty()) return nextSlot_++;
  size_t slot = freeSlots_.back();
  freeSlots_.pop_back();
  return slot;
}

void JavaScriptMethodCalls::settle(size_t slot, const std::optional<ScriptPromiseOutcome>& outcome) {
  freeSlots_.push_back(slot);
  if (!engine_.usable()) return;
  if (!settlePromise_) settlePromise_ = engine_.hook("settlePromise");
  JSValueRef slotNumber = JSValueMakeNumber(context_, static_cast<double>(slot));
  if (!outcome) {
    engine_.call(settlePromise_, {slotNumber, JSValueMakeNumber(context_, kReleased)});
    return;
  }
  if (const auto* value = std::get_if<Value>(&*outcome)) {
    engine_.call(settlePromise_,
                 {slotNumber, JSValueMakeNumber(context_, kResolved), engine_.values().toScript(context_, *value)});
    return;
  }
  if (const auto* refusal = std::get_if<ScriptCallRefusal>(&*outcome)) {
    engine_.call(settlePromise_, {slotNumber, JSValueMakeNumber(context_, kRejected),
                                  engine_.makeTypeError(context_, refusal->message)});
    return;
  }
  const auto& rejection = std::get<ScriptRejection>(*outcome);
  JSValueRef exception = nullptr;
  JSValueRef arguments[] = {
      rejection.code ? makeString(context_, *rejection.code) : JSValueMakeNull(context_),
      rejection.message ? makeString(context_, *rejection.message) : JSValueMakeNull(context_),
      rejection.error ? engine_.values().toScript(context_, renderErrorForScript(*rejection.error))
                      : JSValueMakeNull(context_)};
  JSValueRef error = JSObjectCallAsFunction(context_, engine_.hook("makeRejection"), nullptr, 3, arguments, &exception);
  if (exception) {
    engine_.report(exception);
    error = JSValueMakeUndefined(context_);
  }
  engine_.call(settlePromise_, {slotNumber, JSValueMakeNumber(context_, exception ? kReleased : kRejected), error});
}

}  // namespace platform

