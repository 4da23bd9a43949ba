#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/ScriptHost/JavaScriptEngine.h"
#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptEngineHost.h"
#include "platform/ScriptHost/ScriptMethodBatch.h"
#include "platform/ScriptHost/ScriptPromise.h"

namespace platform {

// The module methods the script calls: the function object of each, the checks and conversions of a
// call's arguments, the calls of the running turn, and the promises native code still has to answer.
// Script queue only.
class JavaScriptMethodCalls {
 public:
  JavaScriptMethodCalls(JavaScriptEngine& engine, JSGlobalContextRef context);
  JavaScriptMethodCalls(const JavaScriptMethodCalls&) = delete;
  JavaScriptMethodCalls& operator=(const JavaScriptMethodCalls&) = delete;

  // moduleNames() and moduleConfig(name) of the prelude.
  static std::span<const JavaScriptNativeEntry> natives();
  // Hands the method calls the running turn made to their queues.
  void endTurn() { pendingCalls_.flush(); }

 private:
  struct MethodBinding;
  static JSValueRef nativeModuleNames(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                      const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef nativeModuleConfig(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                       const JSValueRef arguments[], JSValueRef* exception);
  static JSClassRef methodFunctionClass();
  static JSValueRef callMethodFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count,
                                       const JSValueRef arguments[], JSValueRef* exception);
  static void finalizeMethodFunction(JSObjectRef function);
  JSValueRef moduleConfig(JSContextRef ctx, const std::string& name);
  // The function the script calls a module's method by: it goes straight to callMethod.
  JSObjectRef makeMethodFunction(JSContextRef ctx, size_t index);
  // Checks and converts the arguments by the method's parameter kinds and hands the call to the host.
  // A promise method answers the slot its script promise is to wait in; a synchronous one its value.
  // A refusal throws (the prelude rejects a promise method's promise with it); a promise method's
  // arguments that do not fit its types reject its promise later, once it was bound on its queue.
  JSValueRef callMethod(JSContextRef ctx, size_t index, size_t count, const JSValueRef arguments[],
                        JSValueRef* exception);
  ScriptCallback makeCallback(std::shared_ptr<JavaScriptEngine::Retained> function);

  // What the prelude's settlePromise does with a slot.
  static constexpr double kReleased = 0, kResolved = 1, kRejected = 2;
  class SlotPromiseTarget;
  class SlotPromise;
  // A free slot of the prelude's pending promises, for a call's script promise.
  size_t takeSlot();
  // What makes the call's promise in slot, or lets go of the slot if the call is dropped before.
  ScriptPromiseSlot promiseSlot(size_t slot);
  // Settles the script promise in slot with outcome, or only lets go of the slot without one; either
  // way the slot is free again.
  void settle(size_t slot, const std::optional<ScriptPromiseOutcome>& outcome);

  JavaScriptEngine& engine_;
  const JSGlobalContextRef context_;
  std::shared_ptr<const SlotPromiseTarget> slotPromiseTarget_;  // made on the first promise call
  JSObjectRef settlePromise_ = nullptr;  // the prelude's, kept alive by its hooks; found on first use
  std::vector<size_t> freeSlots_;  // slots given out and settled since; the others are below nextSlot_
  size_t nextSlot_ = 0;
  std::vector<ScriptMethodTarget> methods_;  // by the index their function objects carry
  ScriptMethodBatch pendingCalls_;  // the calls of the running turn, handed on when it ends
};

}  // namespace platform
