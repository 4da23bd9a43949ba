/*
 * Drives a script host's exported methods and events as script code would. Each call gets a fresh
 * ScriptCallRecord filled by the settle, callback and result closures handed to the host, and
 * callAndWait picks from the method's descriptor which of these to wait for. Events go to a shared
 * recorder that keeps only names added through addListener.
 */
#include "tests/support/ScriptHostDriver.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/MainLoop.h"

namespace test_support {

ScriptHostDriver::ScriptHostDriver() : ScriptHostDriver(platform::ScriptHost::make()) {}

ScriptHostDriver::ScriptHostDriver(std::shared_ptr<platform::ScriptHost> host) : host_(std::move(host)) {
  // The observer holds its own references to the recorder and the script queue rather than to the
  // driver; each kept event also notes whether it arrived on the script queue and on which thread.
  subscription_ = host_->observeEvents(
      [recorder = recorder_, queue = host_->scriptQueue()](const std::string& name,
                                                           const std::optional<platform::Value>& body) {
        std::lock_guard lock(recorder->mutex);
        if (std::find(recorder->names.begin(), recorder->names.end(), name) == recorder->names.end()) return;
        recorder->events.push_back({name, body, queue->isCurrent(), std::this_thread::get_id()});
      });
  if (!host_->isStarted()) host_->start();
}

ScriptHostDriver::~ScriptHostDriver() {
  // The subscription goes first, so the observer is removed before the host is invalidated.
  subscription_.reset();
  host_->invalidate();
}

std::shared_ptr<ScriptCallRecord> ScriptHostDriver::call(const std::string& module, const std::string& method,
                                                         platform::Array values) {
  auto record = std::make_shared<ScriptCallRecord>();
  platform::ScriptCall call;
  call.values = std::move(values);
  if (auto moduleClass = host_->moduleClass(module)) {
    if (const auto* descriptor = moduleClass->method(method)) {
      // index counts callback parameters only: for parameters value, callback, value, callback the
      // callbacks get 0 and 1, matching callbackCalls.
      size_t index = 0;
      for (auto kind : descriptor->parameters) {
        if (kind == platform::ScriptMethodDescriptor::ParameterKind::value) continue;
        call.callbacks.push_back([record, index](platform::Array arguments) {
          record->recordCallback(index, std::move(arguments));
        });
        ++index;
      }
    }
  }
  // Every closure holds the record, so it lives as long as the host keeps any of them.
  call.settle = [record](platform::ScriptPromiseOutcome outcome) { record->recordOutcome(std::move(outcome)); };
  call.settleIgnored = [record] { record->recordIgnoredSettle(); };
  call.result = [record](platform::Value) { record->recordReturned(); };
  auto called = host_->callMethod(module, method, std::move(call));
  if (!called) record->setRefusal(called.error());
  return record;
}

std::shared_ptr<ScriptCallRecord> ScriptHostDriver::callAndWait(const std::string& module, const std::string& method,
                                                                platform::Array values,
                                                                std::chrono::milliseconds timeout) {
  auto record = call(module, method, std::move(values));
  if (record->refusal()) return record;
  // Dereferenced unchecked, so the module class and method descriptor must exist whenever the host
  // accepted the call.
  const auto* descriptor = host_->moduleClass(module)->method(method);
  bool answered;
  // A promise method is waited for by its settling, else a method with any callback parameter by
  // the first call of callback 0, else by its return.
  if (descriptor->returnsPromise) {
    answered = record->waitSettled(timeout);
  } else if (std::count(descriptor->parameters.begin(), descriptor->parameters.end(),
                        platform::ScriptMethodDescriptor::ParameterKind::callback) > 0) {
    answered = record->waitCallbackCalls(1, 0, timeout);
  } else {
    answered = record->waitReturned(timeout);
  }
  if (!answered) ADD_FAILURE() << module << "." << method << " did not answer in time";
  return record;
}

void ScriptHostDriver::addListener(const std::string& module, const std::string& eventName) {
  {
    // The name is registered before the call, so events the module sends while adding the listener
    // are not dropped.
    std::lock_guard lock(recorder_->mutex);
    recorder_->names.push_back(eventName);
  }
  auto record = callAndWait(module, "addListener", {eventName});
  if (record->refusal()) ADD_FAILURE() << *record->refusal();
}

void ScriptHostDriver::removeListeners(const std::string& module, double count) {
  auto record = callAndWait(module, "removeListeners", {count});
  if (record->refusal()) ADD_FAILURE() << *record->refusal();
}

bool ScriptHostDriver::evaluate(const std::string& source, const std::string& fileName,
                                std::chrono::milliseconds timeout) {
  struct Outcome {
    std::mutex mutex;  // guards done and ran: written on the script queue, read by the test
    bool done = false;
    bool ran = false;
  };
  auto outcome = std::make_shared<Outcome>();
  // Outcome is shared with the completion so it can still be written after a timed-out wait has
  // let evaluate return; then ran reads false unless the script had already finished.
  host_->evaluateScript(source, fileName, [outcome](bool ran) {
    std::lock_guard lock(outcome->mutex);
    outcome->done = true;
    outcome->ran = ran;
  });
  bool finished = pumpUntil(
      [&] {
        std::lock_guard lock(outcome->mutex);
        return outcome->done;
      },
      timeout);
  if (!finished) ADD_FAILURE() << "the script " << fileName << " did not finish in time";
  std::lock_guard lock(outcome->mutex);
  return outcome->ran;
}

std::vector<RecordedScriptEvent> ScriptHostDriver::events() const {
  std::lock_guard lock(recorder_->mutex);
  return recorder_->events;
}

std::vector<RecordedScriptEvent> ScriptHostDriver::events(const std::string& name) const {
  std::vector<RecordedScriptEvent> named;
  for (auto& event : events()) {
    if (event.name == name) named.push_back(std::move(event));
  }
  return named;
}

bool ScriptHostDriver::waitForEvents(const std::string& name, size_t count, std::chrono::milliseconds timeout) {
  return pumpUntil([&] { return events(name).size() >= count; }, timeout);
}

void ScriptHostDriver::clearEvents() {
  std::lock_guard lock(recorder_->mutex);
  // Only the events go; the names listened to stay, so recording continues.
  recorder_->events.clear();
}

}  // namespace test_support
