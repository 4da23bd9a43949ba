/*
 * Forwards each call of the runtime to the JavaScriptEngine it owns, which does the work; make
 * builds and installs that engine.
 */
#include "platform/ScriptHost/JavaScriptRuntime.h"

#include <JavaScriptCore/JavaScript.h>

#include <thread>

#include "platform/ScriptHost/JavaScriptEngine.h"

namespace platform {

std::shared_ptr<JavaScriptRuntime> JavaScriptRuntime::make(std::weak_ptr<ScriptEngineHost> host,
                                                           std::shared_ptr<DispatchQueue> queue) {
  // The constructor is private, so make_shared cannot reach it and the runtime is built with new.
  std::shared_ptr<JavaScriptRuntime> runtime(new JavaScriptRuntime());
  runtime->engine_ = std::make_shared<JavaScriptEngine>(std::move(host), std::move(queue));
  // An engine whose install fails yields no runtime, so callers get null rather than a runtime
  // without its globals.
  if (!runtime->engine_->install()) return nullptr;
  return runtime;
}

JavaScriptRuntime::~JavaScriptRuntime() = default;

Result<void, std::string> JavaScriptRuntime::evaluate(std::string_view source, const std::string& fileName) {
  return engine_->evaluate(source, fileName);
}

void JavaScriptRuntime::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  engine_->deliverEvent(name, body);
}

Result<void, std::string> JavaScriptRuntime::runApplication(const std::string& componentName, int64_t rootTag,
                                                            const Dictionary& initialProperties) {
  return engine_->runApplication(componentName, rootTag, initialProperties);
}

void JavaScriptRuntime::invalidate() { engine_->invalidate(); }

// The local static is initialized once, so only the first call starts the thread; the context is
// released as soon as it is made.
void JavaScriptRuntime::prepareEngine() {
  // Joined at exit, so the process never ends while the engine is starting.
  static std::jthread starting([] { JSGlobalContextRelease(JSGlobalContextCreate(nullptr)); });
}

}  // namespace platform
