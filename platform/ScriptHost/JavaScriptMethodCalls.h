#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <memory>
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
  ~JavaScriptMethodCalls();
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
  // A promise method answers its promise (a refusal rejects it); a synchronous one its value; any
  // other a refusal throws.
  JSValueRef callMethod(JSContextRef ctx, size_t index, size_t count, const JSValueRef arguments[],
                        JSValueRef* exception);
  ScriptCallback makeCallback(std::shared_ptr<JavaScriptEngine::Retained> function);

  // The resolve and reject functions of the promises native code still has to answer, kept in a
  // script array that the engine protects, two entries per slot: cheaper than protecting each.
  size_t holdPromise(JSContextRef ctx, JSObjectRef resolve, JSObjectRef reject);
  // Empties the slot and answers what it held.
  std::pair<JSObjectRef, JSObjectRef> releasePromise(size_t slot);
  // The promise's one outcome, or its release when native code let go of it unanswered.
  ScriptPromise::Settle promiseSettle(size_t slot);
  void settle(JSObjectRef resolve, JSObjectRef reject, const ScriptPromiseOutcome& outcome);

  JavaScriptEngine& engine_;
  const JSGlobalContextRef context_;
  JSObjectRef pendingPromises_;  // protected while this lives; see holdPromise
  std::vector<size_t> freePromiseSlots_;
  size_t promiseSlots_ = 0;
  std::vector<ScriptMethodTarget> methods_;  // by the index their function objects carry
  ScriptMethodBatch pendingCalls_;  // the calls of the running turn, handed on when it ends
};

}  // namespace platform
