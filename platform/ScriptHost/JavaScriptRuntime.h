#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform {

class JavaScriptEngine;
class ScriptEngineHost;

// The JavaScript engine of a host, and the one place that knows it: it runs scripts and maps
// modules, promises, callbacks, events, timers, console output and views between the script and the
// host. Script errors, and rejected promises that no handler takes, are logged with the script's
// stack and never end the program. Used only on the host's script queue.
class JavaScriptRuntime : public std::enable_shared_from_this<JavaScriptRuntime> {
 public:
  // A runtime with its globals installed, for host; queue is the host's script queue.
  // Starts the engine's one-time start in the process (tens of milliseconds) on a thread of its own,
  // so that it overlaps what the program does before it makes a runtime. Any thread; once.
  static void prepareEngine();
  static std::shared_ptr<JavaScriptRuntime> make(std::weak_ptr<ScriptEngineHost> host,
                                                 std::shared_ptr<DispatchQueue> queue);
  ~JavaScriptRuntime();
  JavaScriptRuntime(const JavaScriptRuntime&) = delete;
  JavaScriptRuntime& operator=(const JavaScriptRuntime&) = delete;

  // Runs source as the script fileName to its end; a throw fails with the description that was
  // logged: "file:line: Name: message" and the stack.
  Result<void, std::string> evaluate(std::string_view source, const std::string& fileName);
  // Hands an event to the script's listeners of its name.
  void deliverEvent(const std::string& name, const std::optional<Value>& body);
  // Runs the root component registered under componentName with {rootTag, initialProps}; fails as
  // evaluate does.
  Result<void, std::string> runApplication(const std::string& componentName, int64_t rootTag,
                                           const Dictionary& initialProperties);
  // Cancels the timers; the script is not entered again.
  void invalidate();

 private:
  JavaScriptRuntime() = default;

  std::shared_ptr<JavaScriptEngine> engine_;  // shared with the work it queues, which holds it weakly
};

}  // namespace platform
