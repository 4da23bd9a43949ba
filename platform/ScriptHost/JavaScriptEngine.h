#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptValueMapper.h"

namespace platform {

class JavaScriptEngine;
class JavaScriptMethodCalls;
class ScriptEngineHost;
class ScriptTimers;

// A function of the host that the prelude receives, called as the engine calls a native function:
// it answers a value (none is undefined) or sets exception.
using JavaScriptNative = JSValueRef (*)(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                        const JSValueRef arguments[], JSValueRef* exception);
struct JavaScriptNativeEntry {
  const char* name;
  JavaScriptNative function;
};

// Everything that touches the engine: its context, the prelude and the hooks it hands back, and the
// natives it receives (view natives, fetch and the module methods live in files of their own).
// Script queue only.
class JavaScriptEngine : public std::enable_shared_from_this<JavaScriptEngine> {
 public:
  JavaScriptEngine(std::weak_ptr<ScriptEngineHost> host, std::shared_ptr<DispatchQueue> queue);
  ~JavaScriptEngine();
  JavaScriptEngine(const JavaScriptEngine&) = delete;
  JavaScriptEngine& operator=(const JavaScriptEngine&) = delete;

  // Runs the prelude with the natives; false (logged) when it fails.
  bool install();
  // Fails with the description of what the script threw (see JavaScriptRuntime).
  Result<void, std::string> evaluate(std::string_view source, const std::string& fileName);
  void deliverEvent(const std::string& name, const std::optional<Value>& body);
  Result<void, std::string> runApplication(const std::string& componentName, int64_t rootTag,
                                           const Dictionary& initialProperties);
  // Cancels the timers; the script is not entered again.
  void invalidate();

  // What the natives use.
  std::shared_ptr<ScriptEngineHost> host() const { return host_.lock(); }
  const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }
  JSGlobalContextRef context() const { return context_; }
  bool usable() const { return !invalidated_; }
  const ScriptValueMapper& values() const { return *values_; }
  ScriptTimers& timers() { return *timers_; }
  JavaScriptMethodCalls& methods() { return *methods_; }
  // A function the prelude handed back by name.
  JSObjectRef hook(const char* name) const;
  // Function.prototype, so that a native's function object can have call, apply and bind.
  JSValueRef functionPrototype() const { return functionPrototype_; }

  // Calls a function of the script, then hands on the method calls it made; what it throws is logged,
  // and fails the call with its description.
  Result<void, std::string> call(JSObjectRef function, std::initializer_list<JSValueRef> arguments);
  // Logs a script error with the script's stack, and answers that description.
  std::string report(JSValueRef error);
  // "file:line: Name: message" and the stack of the script's frames.
  std::string describe(JSValueRef error) const;
  JSValueRef makeTypeError(JSContextRef ctx, const std::string& message) const;
  // A whole argument as data (undefined is null), or a TypeError naming what in exception.
  std::optional<Value> argumentValue(JSContextRef ctx, JSValueRef value, const std::string& what,
                                     JSValueRef* exception) const;

  // A script value kept alive while native code holds it; let go of on the script queue.
  class Retained {
   public:
    Retained(JavaScriptEngine& engine, JSValueRef value);
    ~Retained();
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;
    JSObjectRef object() const { return const_cast<JSObjectRef>(value_); }

   private:
    std::weak_ptr<JavaScriptEngine> engine_;
    std::shared_ptr<DispatchQueue> queue_;
    JSValueRef value_;
  };
  std::shared_ptr<Retained> retain(JSValueRef value);

 private:
  JSObjectRef makeNative(JavaScriptNative native);
  void installNatives(std::span<const JavaScriptNativeEntry> natives);
  void cancelTimers();

  const std::weak_ptr<ScriptEngineHost> host_;
  const std::shared_ptr<DispatchQueue> queue_;
  const JSGlobalContextRef context_;
  JSObjectRef native_ = nullptr;            // protected while the engine lives
  JSObjectRef hooks_ = nullptr;             // protected while the engine lives
  JSValueRef functionPrototype_ = nullptr;  // kept alive by hooks_
  bool invalidated_ = false;
  std::unique_ptr<ScriptValueMapper> values_;
  std::unique_ptr<ScriptTimers> timers_;
  std::unique_ptr<JavaScriptMethodCalls> methods_;
};

}  // namespace platform
