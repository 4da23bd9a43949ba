#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "tests/support/ScriptCallRecord.h"

namespace test_support {

// An event as a C++ listener of the host received it.
struct RecordedScriptEvent {
  std::string name;
  std::optional<platform::Value> body;
  bool onScriptThread = false;
  std::thread::id thread;
};

// Drives a script host from a test as the script would: calls exported methods by module and script
// name, adds and removes listeners, and records every event the host delivers. Use on the main thread.
class ScriptHostDriver {
 public:
  // A started host of every registered module, with no script.
  ScriptHostDriver();
  // Drives host, starting it if needed.
  explicit ScriptHostDriver(std::shared_ptr<platform::ScriptHost> host);
  ~ScriptHostDriver();

  platform::ScriptHost& host() { return *host_; }
  const std::shared_ptr<platform::ScriptHost>& sharedHost() const { return host_; }

  // Calls a method with the script's plain arguments; every callback parameter gets a recording
  // callback. Returns at once.
  std::shared_ptr<ScriptCallRecord> call(const std::string& module, const std::string& method,
                                         platform::Array values = {});
  // Calls, then waits for the promise to settle, or for the first callback, or for the method to
  // return when it answers neither.
  std::shared_ptr<ScriptCallRecord> callAndWait(const std::string& module, const std::string& method,
                                                platform::Array values = {},
                                                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Adds a listener through the module's listener method and records the events of that name;
  // returns once the module counted it.
  void addListener(const std::string& module, const std::string& eventName);
  // Removes count listeners through the module's listener method; returns once it ran.
  void removeListeners(const std::string& module, double count);

  // Runs a script in the host's runtime and waits for it; answers whether it ran to its end.
  bool evaluate(const std::string& source, const std::string& fileName = "test.js",
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  std::vector<RecordedScriptEvent> events() const;
  std::vector<RecordedScriptEvent> events(const std::string& name) const;
  bool waitForEvents(const std::string& name, size_t count,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  void clearEvents();

 private:
  struct Recorder {
    std::mutex mutex;  // guards events and names: written on the script queue, read by the test
    std::vector<RecordedScriptEvent> events;
    std::vector<std::string> names;  // the event names listened to
  };

  std::shared_ptr<platform::ScriptHost> host_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::unique_ptr<platform::ScriptHost::EventSubscription> subscription_;
};

}  // namespace test_support
