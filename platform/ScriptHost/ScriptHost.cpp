/*
 * Owns one holder per registered module class and a dedicated script thread, and routes work
 * between the script runtime, the modules and the main queue. start makes the runtime on the
 * script queue. Once the main queue's current work ends, it evaluates the bundle and runs the
 * application, and a failure goes to the process-wide bundle failure handler. Method calls are
 * resolved, bound to typed arguments and run on the module's method queue, either directly or
 * through a batch. View operations get a tag at once and run later on the main queue against
 * viewRegistry_. Events fan out on the script queue to observers, then to the runtime.
 */
#include "platform/ScriptHost/ScriptHost.h"

#include <exception>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/ScriptViewManager.h"
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"

namespace platform {

namespace {

// Process-wide and shared by every ScriptHost.
struct BundleFailure {
  std::mutex mutex;  // guards handler: set by the program, read on any script queue
  ScriptHost::BundleFailureHandler handler;
};

// Allocated once and never destroyed, so a report from a script queue while the process ends still
// finds the mutex.
BundleFailure& bundleFailure() {
  static auto* instance = new BundleFailure;
  return *instance;
}

// The handler is copied under the lock and called after it is released, so a handler that calls
// setBundleFailureHandler does not deadlock.
void reportBundleFailure(const std::string& description) {
  ScriptHost::BundleFailureHandler handler;
  {
    std::lock_guard lock(bundleFailure().mutex);
    handler = bundleFailure().handler;
  }
  if (handler) handler(description);
}

}  // namespace

void ScriptHost::setBundleFailureHandler(BundleFailureHandler handler) {
  std::lock_guard lock(bundleFailure().mutex);
  bundleFailure().handler = std::move(handler);
}

// If the host is already gone there is nothing to remove.
ScriptHost::EventSubscription::~EventSubscription() {
  if (auto host = host_.lock()) host->removeObserver(id_);
}

std::shared_ptr<ScriptHost> ScriptHost::make() { return std::make_shared<ScriptHost>(); }

// holders_ is filled once here; the other methods only read it, without a lock. With two classes
// of the same name, emplace keeps the first.
ScriptHost::ScriptHost() : scriptQueue_(DispatchQueue::makeWithOwnThread("ScriptThread")) {
  for (auto& moduleClass : ScriptModuleRegistry::shared().classes()) {
    std::string name = moduleClass->name();
    holders_.emplace(std::move(name), std::make_unique<ScriptModuleHolder>(std::move(moduleClass)));
  }
}

ScriptHost::~ScriptHost() {
  // Unlike invalidate, this neither cancels the network session nor queues runtime teardown.
  valid_ = false;
  disconnectModules();
}

// Accepts only a readable, non-empty local file. Each refusal is logged and returns false, and any
// source set earlier is kept. The file name recorded is the URL's last path component.
bool ScriptHost::loadBundle(const URL& url) {
  if (!url.isFileURL()) {
    NSLog("The script " + url.absoluteStringWithoutQuery() + " is not a file.");
    return false;
  }
  auto source = FileManager::defaultManager().contents(url.path());
  if (!source) {
    NSLog("Could not read the script file " + url.path() + ".");
    return false;
  }
  if (source->empty()) {
    NSLog("The script file " + url.path() + " is empty.");
    return false;
  }
  setBundleSource(source->toString(), url.lastPathComponent());
  return true;
}

// No lock guards these fields, and runBundle reads them on the script queue.
void ScriptHost::setBundleSource(std::string source, std::string fileName) {
  bundleSource_ = std::move(source);
  bundleFileName_ = std::move(fileName);
}

// Once componentName_ is set, runBundle also runs the application after the bundle evaluates.
void ScriptHost::setApplication(std::string componentName, int64_t rootTag, Dictionary initialProperties) {
  componentName_ = std::move(componentName);
  rootTag_ = rootTag;
  initialProperties_ = std::move(initialProperties);
}

void ScriptHost::setLaunchOptions(std::optional<Dictionary> launchOptions) {
  std::lock_guard lock(launchOptionsMutex_);
  launchOptions_ = std::move(launchOptions);
}

std::optional<Dictionary> ScriptHost::launchOptions() const {
  std::lock_guard lock(launchOptionsMutex_);
  return launchOptions_;
}

void ScriptHost::start() {
  // Runs at most once. exchange sets started_ even when the host is invalid, so a host invalidated
  // before its first start never starts.
  if (started_.exchange(true) || !isValid()) return;
  auto self = shared_from_this();
  for (auto& [name, holder] : holders_) {
    // Modules needing main-queue setup have their constants read here, on the thread calling
    // start, before any script runs.
    if (holder->moduleClass()->mainQueueSetupRequired) holder->constants(*self);
  }
  // The engine's first context in a process takes tens of milliseconds: it is made now, on the
  // script queue, while the launch handler goes on.
  scriptQueue_->async([self] { self->runtime(); });
  // Behind the main queue's current work, so the launch handler that started the host ends first.
  DispatchQueue::main()->async([self] { self->scriptQueue_->async([self] { self->runBundle(); }); });
}

// Made lazily and only while valid, otherwise null. Every caller runs on the script queue, which
// serialises access to runtime_.
JavaScriptRuntime* ScriptHost::runtime() {
  if (!runtime_ && isValid()) runtime_ = JavaScriptRuntime::make(weak_from_this(), scriptQueue_);
  return runtime_.get();
}

// Does nothing without a source or a runtime. The application runs only after evaluation succeeds,
// and whichever step fails first has its error reported.
void ScriptHost::runBundle() {
  if (!bundleSource_) return;
  auto* script = runtime();
  if (!script) return;
  auto ran = script->evaluate(*bundleSource_, bundleFileName_);
  if (ran && componentName_) ran = script->runApplication(*componentName_, rootTag_, initialProperties_);
  if (!ran) reportBundleFailure(ran.error());
}

// completion runs on the script queue. It gets false when there is no runtime (the host is
// invalidated) or evaluation failed.
void ScriptHost::evaluateScript(std::string source, std::string fileName, std::function<void(bool)> completion) {
  scriptQueue_->async([self = shared_from_this(), source = std::move(source), fileName = std::move(fileName),
                       completion = std::move(completion)] {
    auto* script = self->runtime();
    bool ran = script && script->evaluate(source, fileName).ok();
    if (completion) completion(ran);
  });
}

// The session is built outside the lock, so two racing callers may each build one. Only the first
// stored is kept, and both callers return it.
URLSessionPtr ScriptHost::networkSession() {
  {
    std::lock_guard lock(sessionMutex_);
    if (session_) return session_;
  }
  auto made = URLSession::sessionWithConfiguration(makeScriptHostSessionConfiguration());
  std::lock_guard lock(sessionMutex_);
  if (!session_) session_ = std::move(made);
  return session_;
}

// Only the first call does anything. The runtime is invalidated and released on the script queue,
// behind work already queued there.
void ScriptHost::invalidate() {
  if (!valid_.exchange(false)) return;
  disconnectModules();
  URLSessionPtr session;
  {
    std::lock_guard lock(sessionMutex_);
    session = session_;
  }
  if (session) session->invalidateAndCancel();
  scriptQueue_->async([self = shared_from_this()] {
    if (self->runtime_) self->runtime_->invalidate();
    self->runtime_.reset();
  });
}

void ScriptHost::disconnectModules() {
  for (auto& [name, holder] : holders_) holder->invalidate();
}

std::vector<std::string> ScriptHost::moduleNames() const {
  std::vector<std::string> names;
  for (const auto& [name, holder] : holders_) names.push_back(name);
  return names;
}

ScriptModuleHolder* ScriptHost::holder(const std::string& name) {
  auto found = holders_.find(name);
  return found == holders_.end() ? nullptr : found->second.get();
}

std::shared_ptr<const ScriptModuleClass> ScriptHost::moduleClass(const std::string& name) const {
  auto found = holders_.find(name);
  return found == holders_.end() ? nullptr : found->second->moduleClass();
}

// Null for an unknown module or an invalidated host.
std::shared_ptr<ScriptModule> ScriptHost::module(const std::string& name) {
  auto* found = holder(name);
  if (!found || !isValid()) return nullptr;
  return found->instance(*this);
}

Dictionary ScriptHost::constants(const std::string& name) {
  auto* found = holder(name);
  if (!found || !isValid()) return {};
  return found->constants(*this);
}

// Resolves the target by name, building a fresh "Module.method" string each call, then defers to
// the target form. Each failure comes back as a message.
Result<void, std::string> ScriptHost::callMethod(const std::string& moduleName, const std::string& methodName,
                                                 ScriptCall call) {
  if (!isValid()) return std::string("the script host is invalidated");
  auto* found = holder(moduleName);
  if (!found) return "there is no module named " + moduleName;
  const auto* descriptor = found->moduleClass()->method(methodName);
  if (!descriptor) return moduleName + " has no method named " + methodName;
  return callMethod(
      ScriptMethodTarget{found, descriptor, std::make_shared<const std::string>(moduleName + "." + methodName)},
      std::move(call));
}

std::vector<ScriptMethodTarget> ScriptHost::methodTargets(const std::string& moduleName) const {
  std::vector<ScriptMethodTarget> targets;
  auto found = holders_.find(moduleName);
  if (found == holders_.end()) return targets;
  for (const auto& method : found->second->moduleClass()->methods) {
    targets.push_back(
        {found->second.get(), &method, std::make_shared<const std::string>(moduleName + "." + method.name())});
  }
  return targets;
}

Result<void, std::string> ScriptHost::callMethod(const ScriptMethodTarget& target, ScriptCall call) {
  if (!isValid()) return std::string("the script host is invalidated");
  const auto& descriptor = *target.descriptor;
  // Only an asynchronous promise method given its caller's slot and a batch takes this path.
  // Binding then happens later on the module's queue, so arguments that do not fit reject the
  // promise instead of returning an error here.
  if (descriptor.returnsPromise && call.promise && call.batch && !descriptor.isSynchronous) {
    // Made and bound on the module's queue, so the caller's thread only hands the arguments on.
    auto module = target.holder->instance(*this);
    call.batch->add(target.holder->methodQueue(),
                    UnboundPromiseCall{std::move(module), &descriptor, target.name,
                                       {std::move(call.values), std::move(call.callbacks), nullptr},
                                       std::move(call.promise)});
    return {};
  }
  ScriptMethodArguments arguments{std::move(call.values), std::move(call.callbacks), nullptr};
  std::shared_ptr<ScriptPromise> promise;
  // The method's promise argument is the caller's own promise when a slot came, otherwise one
  // built from settle and settleIgnored.
  if (descriptor.returnsPromise) {
    promise = call.promise ? std::move(call.promise).makePromise(target.name)
                           : ScriptPromise::withSettle(target.name, std::move(call.settle), std::move(call.settleIgnored));
    arguments.promise = promise;
  }
  // Arguments that do not fit fail here, before the instance is fetched or anything is queued. The
  // error is prefixed with "Module.method: ".
  ScriptMethodBinding binding = descriptor.bind(arguments);
  if (!binding) return *target.name + ": " + binding.error();
  auto module = target.holder->instance(*this);
  runOnMethodQueue(target.holder->methodQueue(), descriptor,
                   {std::move(module), std::move(*binding), std::move(promise), target.name, std::move(call.result)},
                   call.batch);
  return {};
}

void ScriptHost::runOnMethodQueue(const std::shared_ptr<DispatchQueue>& queue, const ScriptMethodDescriptor& descriptor,
                                  BoundScriptCall bound, ScriptMethodBatch* batch) {
  // A synchronous method runs at once on the caller's thread, and any batch is ignored.
  if (descriptor.isSynchronous) {
    bound();
    return;
  }
  if (batch) {
    batch->add(queue, std::move(bound));
  } else {
    queue->async([bound = std::move(bound)] { bound(); });
  }
}

// Dropped when the host is invalid. On the script queue, observers run first from a snapshot taken
// under the lock, so an observer may add or remove observers without deadlock; the runtime
// delivers to the script after them.
void ScriptHost::dispatchScriptEvent(const std::string& name, std::optional<Value> body) {
  if (!isValid()) return;
  scriptQueue_->async([self = shared_from_this(), name, body = std::move(body)] {
    std::vector<EventObserver> observers;
    {
      std::lock_guard lock(self->observersMutex_);
      for (const auto& [id, observer] : self->observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer(name, body);
    if (self->runtime_) self->runtime_->deliverEvent(name, body);
  });
}

// Ids come from a counter and are not reused. Destroying the returned subscription removes the
// observer, while the host lives.
std::unique_ptr<ScriptHost::EventSubscription> ScriptHost::observeEvents(EventObserver observer) {
  std::lock_guard lock(observersMutex_);
  uint64_t id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return std::make_unique<EventSubscription>(weak_from_this(), id);
}

void ScriptHost::removeObserver(uint64_t id) {
  std::lock_guard lock(observersMutex_);
  observers_.erase(id);
}

std::shared_ptr<UIView> ScriptHost::viewForScriptTag(int64_t tag) { return viewRegistry_.view(tag); }

void ScriptHost::addRootView(int64_t tag, const std::shared_ptr<UIView>& view) { viewRegistry_.addRootView(tag, view); }

std::shared_ptr<const ScriptModuleClass> ScriptHost::viewManagerClass(const std::string& viewName) const {
  auto* holder = viewManagerHolder(viewName);
  return holder ? holder->moduleClass() : nullptr;
}

// Searches every module in order, and the first view manager whose viewName matches wins.
ScriptModuleHolder* ScriptHost::viewManagerHolder(const std::string& viewName) const {
  for (auto& [name, holder] : holders_) {
    if (holder->moduleClass()->isViewManager && holder->moduleClass()->viewName() == viewName) return holder.get();
  }
  return nullptr;
}

// The captured shared_ptr keeps the host alive until the main queue runs the work, which is
// skipped if the host was invalidated meanwhile.
void ScriptHost::onMainQueue(std::function<void(ScriptHost&)> work) {
  DispatchQueue::main()->async([self = shared_from_this(), work = std::move(work)] {
    if (self->isValid()) work(*self);
  });
}

// The tag is returned before the view exists. Later operations on the same tag queue behind this
// one on the main queue, so they find it. With no manager for the name, only a log is written and
// the tag stays unused.
int64_t ScriptHost::createView(const std::string& viewName, Dictionary properties) {
  int64_t tag = makeViewTag();
  onMainQueue([tag, viewName, properties = std::move(properties)](ScriptHost& host) {
    auto* holder = host.viewManagerHolder(viewName);
    auto manager = holder ? std::dynamic_pointer_cast<ScriptViewManager>(holder->instance(host))
                          : nullptr;
    if (!manager) {
      NSLog("No view manager for the view " + viewName + ".");
      return;
    }
    host.viewRegistry_.createView(tag, std::move(manager), holder->moduleClass(), properties);
  });
  return tag;
}

void ScriptHost::updateView(int64_t tag, Dictionary properties) {
  onMainQueue([tag, properties = std::move(properties)](ScriptHost& host) {
    host.viewRegistry_.updateView(tag, properties);
  });
}

void ScriptHost::setViewFrame(int64_t tag, CGRect frame) {
  onMainQueue([tag, frame](ScriptHost& host) { host.viewRegistry_.setFrame(tag, frame); });
}

void ScriptHost::addChildView(int64_t parentTag, int64_t childTag) {
  onMainQueue([parentTag, childTag](ScriptHost& host) { host.viewRegistry_.addChild(parentTag, childTag); });
}

void ScriptHost::removeView(int64_t tag) {
  onMainQueue([tag](ScriptHost& host) { host.viewRegistry_.removeView(tag); });
}

}  // namespace platform
