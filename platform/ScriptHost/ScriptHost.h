#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/URLSession.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/JavaScriptRuntime.h"
#include "platform/ScriptHost/ScriptCall.h"
#include "platform/ScriptHost/ScriptEngineHost.h"
#include "platform/ScriptHost/ScriptModuleHolder.h"
#include "platform/ScriptHost/ScriptViewRegistry.h"

namespace platform {

// Runs the script layer and routes its calls: one instance of each registered module, their method
// queues, events to the script on its thread, the views the script shows.
//
// Start-up: make() takes every registered module class; loadBundle() and setApplication() say what to
// run; start() (main thread) makes the modules that need main-queue setup at once and queues the first
// run of the bundle behind the work the main queue holds now. A launch handler that starts the host
// therefore returns before any of the script runs. The script then runs on the script queue: the
// bundle, then the application's root component.
class ScriptHost : public ScriptEngineHost, public std::enable_shared_from_this<ScriptHost> {
 public:
  using EventObserver = std::function<void(const std::string& name, const std::optional<Value>& body)>;
  using BundleFailureHandler = std::function<void(const std::string& description)>;

  // Stops delivering events to its observer when destroyed.
  class EventSubscription {
   public:
    EventSubscription(std::weak_ptr<ScriptHost> host, uint64_t id) : host_(std::move(host)), id_(id) {}
    ~EventSubscription();
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

   private:
    std::weak_ptr<ScriptHost> host_;
    uint64_t id_;
  };

  // A host of every module class registered so far.
  static std::shared_ptr<ScriptHost> make();
  // Process-wide: told, on the script queue, when a host's bundle or root component throws on its
  // first run, with the description already logged (where, what, and the script's stack).
  static void setBundleFailureHandler(BundleFailureHandler handler);
  // Starts the script engine's one-time start now, beside the program's own start (see JavaScriptRuntime).
  static void prepareEngine() { JavaScriptRuntime::prepareEngine(); }
  ScriptHost();
  ~ScriptHost() override;

  // Reads the script file of a file URL now; a failure is logged and leaves the host without a script.
  bool loadBundle(const URL& url);
  // The script to run, named fileName in error reports.
  void setBundleSource(std::string source, std::string fileName);
  // The root component to run after the bundle, in the root view under rootTag.
  void setApplication(std::string componentName, int64_t rootTag, Dictionary initialProperties);
  // The options the application was launched with; none for a plain launch.
  void setLaunchOptions(std::optional<Dictionary> launchOptions);
  std::optional<Dictionary> launchOptions() const;

  // Main thread. Makes the modules that need main-queue setup; the script starts later (see above).
  // Set the bundle and the application before.
  void start();
  bool isStarted() const { return started_.load(); }
  // Disconnects every module; the host routes nothing afterwards.
  void invalidate();
  bool isValid() const { return valid_.load(); }

  // The serial queue the script runs on.
  const std::shared_ptr<DispatchQueue>& scriptQueue() const { return scriptQueue_; }

  std::vector<std::string> moduleNames() const override;
  std::shared_ptr<const ScriptModuleClass> moduleClass(const std::string& name) const;
  // The instance of a module, made on first use; none for an unknown name or an invalidated host.
  std::shared_ptr<ScriptModule> module(const std::string& name);
  template <typename Module>
  std::shared_ptr<Module> module(const std::string& name) {
    return std::dynamic_pointer_cast<Module>(module(name));
  }
  // A module's constants, read once.
  Dictionary constants(const std::string& name) override;

  // Calls an exported method on the module's method queue (a synchronous one on the caller). Fails
  // with why, without calling, when the module or method is unknown or the arguments do not fit.
  Result<void, std::string> callMethod(const std::string& moduleName, const std::string& methodName, ScriptCall call);
  std::vector<ScriptMethodTarget> methodTargets(const std::string& moduleName) const override;
  Result<void, std::string> callMethod(const ScriptMethodTarget& target, ScriptCall call) override;

  // The network session of the host, made on first use with the installed configuration provider's
  // configuration (see URLSessionConfigurationProvider.h). Any thread.
  URLSessionPtr networkSession() override;

  // Runs source on the script queue after what it holds now; completion (optional) hears whether it
  // ran to its end, on the script queue.
  void evaluateScript(std::string source, std::string fileName, std::function<void(bool)> completion = {});

  // Delivers an event to the script and the observers, on the script queue, in the order sent.
  void dispatchScriptEvent(const std::string& name, std::optional<Value> body);
  // Observers see every event on the script queue, as the script does.
  [[nodiscard]] std::unique_ptr<EventSubscription> observeEvents(EventObserver observer);

  // The view under a script tag, or none. Main thread.
  std::shared_ptr<UIView> viewForScriptTag(int64_t tag);
  // A fresh script tag, from any thread.
  int64_t makeViewTag() { return nextViewTag_.fetch_add(1); }
  // Shows a view the host did not make (a root view, held weakly) under tag. Main thread.
  void addRootView(int64_t tag, const std::shared_ptr<UIView>& view);
  // The class of the view manager of a component, or none.
  std::shared_ptr<const ScriptModuleClass> viewManagerClass(const std::string& viewName) const override;

  // The script's view operations, from any thread; each runs on the main queue, in order.
  // createView makes a view of the component (the view name of a view manager) and answers its tag.
  int64_t createView(const std::string& viewName, Dictionary properties) override;
  void updateView(int64_t tag, Dictionary properties) override;
  void setViewFrame(int64_t tag, CGRect frame) override;
  void addChildView(int64_t parentTag, int64_t childTag) override;
  void removeView(int64_t tag) override;

 private:
  ScriptModuleHolder* holder(const std::string& name);
  void runOnMethodQueue(const std::shared_ptr<DispatchQueue>& queue, const ScriptMethodDescriptor& descriptor,
                        BoundScriptCall bound, ScriptMethodBatch* batch);
  void removeObserver(uint64_t id);
  ScriptModuleHolder* viewManagerHolder(const std::string& viewName) const;
  void disconnectModules();
  // Script queue: the runtime, made on first use.
  JavaScriptRuntime* runtime();
  void runBundle();
  void onMainQueue(std::function<void(ScriptHost&)> work);

  const std::shared_ptr<DispatchQueue> scriptQueue_;
  // Set on the main thread before start(), read on the script queue after it.
  std::optional<std::string> bundleSource_;
  std::string bundleFileName_;
  std::optional<std::string> componentName_;
  int64_t rootTag_ = 0;
  Dictionary initialProperties_;
  std::shared_ptr<JavaScriptRuntime> runtime_;  // script queue only
  std::map<std::string, std::unique_ptr<ScriptModuleHolder>> holders_;  // fixed after construction
  std::atomic<bool> started_{false};
  std::atomic<bool> valid_{true};
  std::atomic<int64_t> nextViewTag_{1};
  ScriptViewRegistry viewRegistry_;  // main thread only

  std::mutex sessionMutex_;  // guards session_; never held while the provider runs
  URLSessionPtr session_;
  mutable std::mutex launchOptionsMutex_;  // guards launchOptions_, read by modules on any queue
  std::optional<Dictionary> launchOptions_;
  mutable std::mutex observersMutex_;  // guards observers_ and nextObserverId_; never held while observers run
  std::map<uint64_t, EventObserver> observers_;
  uint64_t nextObserverId_ = 1;
};

}  // namespace platform
