#include "platform/ScriptHost/JavaScriptRuntime.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/URLSession.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/JavaScriptPrelude.h"
#include "platform/ScriptHost/ScriptHost.h"

namespace platform {
namespace {

constexpr int kMaxValueDepth = 128;
constexpr double kMaxSafeInteger = 9007199254740992.0;

[[noreturn]] void engineFatal(void*, const char* message) {
  NSLog(std::string("Script engine fatal error: ") + (message ? message : "unknown"));
  std::abort();
}

std::string stringAt(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, index, &length);
  return text ? std::string(text, length) : std::string();
}

// Defines an own data property, so that a key such as "__proto__" stays a plain key.
void putOwnProperty(duk_context* ctx, duk_idx_t object, const std::string& key) {
  object = duk_normalize_index(ctx, object);
  duk_push_lstring(ctx, key.data(), key.size());
  duk_swap_top(ctx, -2);
  duk_def_prop(ctx, object,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE);
}

void pushValue(duk_context* ctx, const Value& value) {
  switch (value.type()) {
    case Value::Type::null:
      duk_push_null(ctx);
      return;
    case Value::Type::boolean:
      duk_push_boolean(ctx, value.asBool());
      return;
    case Value::Type::integer:
    case Value::Type::real:
      duk_push_number(ctx, value.asDouble());
      return;
    case Value::Type::string:
      duk_push_lstring(ctx, value.asString().data(), value.asString().size());
      return;
    case Value::Type::array: {
      duk_idx_t array = duk_push_array(ctx);
      duk_uarridx_t index = 0;
      for (const auto& element : value.asArray()) {
        pushValue(ctx, element);
        duk_put_prop_index(ctx, array, index++);
      }
      return;
    }
    case Value::Type::dictionary: {
      duk_idx_t object = duk_push_object(ctx);
      for (const auto& [key, entry] : value.asDictionary()) {
        pushValue(ctx, entry);
        putOwnProperty(ctx, object, key);
      }
      return;
    }
    case Value::Type::data: {
      std::string text = value.asData().base64EncodedString();
      duk_push_lstring(ctx, text.data(), text.size());
      return;
    }
    case Value::Type::date:
      duk_push_number(ctx, value.asDate().timeIntervalSince1970() * 1000);
      return;
    case Value::Type::error: {
      const ErrorPtr& error = value.asError();
      if (!error) {
        duk_push_null(ctx);
        return;
      }
      pushValue(ctx, Dictionary{{"domain", error->domain()},
                                {"code", error->code()},
                                {"message", error->localizedDescription()},
                                {"userInfo", error->userInfo()}});
      return;
    }
  }
  duk_push_null(ctx);
}

// Reads plain script data (the prelude copies arguments into plain data first, so no script code
// runs here). A whole number within the safe range becomes an integer.
Value valueAt(duk_context* ctx, duk_idx_t index, int depth = 0) {
  index = duk_normalize_index(ctx, index);
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_BOOLEAN:
      return Value(static_cast<bool>(duk_get_boolean(ctx, index)));
    case DUK_TYPE_NUMBER: {
      double number = duk_get_number(ctx, index);
      if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kMaxSafeInteger) {
        return Value(static_cast<int64_t>(number));
      }
      return Value(number);
    }
    case DUK_TYPE_STRING:
      return Value(stringAt(ctx, index));
    case DUK_TYPE_OBJECT:
      break;
    default:
      return Value();
  }
  if (depth >= kMaxValueDepth || duk_is_function(ctx, index)) return Value();
  if (duk_is_array(ctx, index)) {
    Array array;
    duk_size_t length = duk_get_length(ctx, index);
    for (duk_size_t i = 0; i < length; ++i) {
      duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
      array.push_back(valueAt(ctx, -1, depth + 1));
      duk_pop(ctx);
    }
    return Value(std::move(array));
  }
  Dictionary dictionary;
  duk_enum(ctx, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
  while (duk_next(ctx, -1, 1)) {
    if (!duk_is_undefined(ctx, -1) && !duk_is_function(ctx, -1)) {
      dictionary.set(stringAt(ctx, -2), valueAt(ctx, -1, depth + 1));
    }
    duk_pop_2(ctx);
  }
  duk_pop(ctx);
  return Value(std::move(dictionary));
}

// A timer of the script, shared with the work scheduled on the clock.
struct ScriptTimer {
  std::shared_ptr<Clock> clock;
  Clock::Duration interval{0};
  bool repeats = false;
  std::mutex mutex;  // guards scheduleId and cancelled: armed on the clock's thread, cancelled on the script queue
  Clock::ScheduleId scheduleId = 0;
  bool cancelled = false;

  void cancel() {
    Clock::ScheduleId id;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      id = scheduleId;
    }
    clock->cancel(id);
  }
  bool isCancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }
};

}  // namespace

// Everything that touches the engine. Its members run on the script queue.
class JavaScriptRuntime::Engine : public std::enable_shared_from_this<JavaScriptRuntime::Engine> {
 public:
  Engine(std::weak_ptr<ScriptHost> host, std::shared_ptr<DispatchQueue> queue)
      : host_(std::move(host)), queue_(std::move(queue)) {
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, engineFatal);
  }

  ~Engine() {
    cancelTimers();
    if (ctx_) duk_destroy_heap(ctx_);
  }

  static Engine& of(duk_context* ctx) {
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<Engine*>(functions.udata);
  }

  bool install();
  bool evaluate(std::string_view source, const std::string& fileName);
  void deliverEvent(const std::string& name, const std::optional<Value>& body);
  bool runApplication(const std::string& componentName, int64_t rootTag, const Dictionary& initialProperties);
  void invalidate() {
    invalidated_ = true;
    cancelTimers();
  }

 private:
  // A script function kept alive while native code holds it; released on the script queue.
  class RetainedFunction {
   public:
    RetainedFunction(std::weak_ptr<Engine> engine, std::shared_ptr<DispatchQueue> queue, double id)
        : engine_(std::move(engine)), queue_(std::move(queue)), id_(id) {}
    ~RetainedFunction() {
      queue_->async([engine = engine_, id = id_] {
        if (auto alive = engine.lock()) alive->release(id);
      });
    }
    double id() const { return id_; }

   private:
    std::weak_ptr<Engine> engine_;
    std::shared_ptr<DispatchQueue> queue_;
    double id_;
  };
  using RetainedFunctionPtr = std::shared_ptr<RetainedFunction>;

  // The natives the prelude receives.
  static duk_ret_t nativeModuleNames(duk_context* ctx);
  static duk_ret_t nativeModuleConfig(duk_context* ctx);
  static duk_ret_t nativeCallMethod(duk_context* ctx);
  static duk_ret_t nativeRequestJobDrain(duk_context* ctx);
  static duk_ret_t nativePrint(duk_context* ctx);
  static duk_ret_t nativeWarn(duk_context* ctx);
  static duk_ret_t nativeReportError(duk_context* ctx);
  static duk_ret_t nativeScheduleTimer(duk_context* ctx);
  static duk_ret_t nativeCancelTimer(duk_context* ctx);
  static duk_ret_t nativeCreateView(duk_context* ctx);
  static duk_ret_t nativeUpdateView(duk_context* ctx);
  static duk_ret_t nativeSetFrame(duk_context* ctx);
  static duk_ret_t nativeAddChild(duk_context* ctx);
  static duk_ret_t nativeRemoveView(duk_context* ctx);
  static duk_ret_t nativeViewManagerConfig(duk_context* ctx);
  static duk_ret_t nativeFetch(duk_context* ctx);

  bool usable() const { return ctx_ && !invalidated_; }
  void pushHook(const char* name);
  // Calls the function on the stack top with argumentCount arguments above it; logs a throw. Pops all.
  bool callAndReport(duk_idx_t argumentCount);
  void reportError(duk_idx_t index);

  RetainedFunctionPtr retain(duk_idx_t index);
  void pushRetained(double id);
  void release(double id);
  void callFunction(double id, const Array& arguments);
  void settle(double resolveId, double rejectId, const ScriptPromiseOutcome& outcome);
  ScriptCallback makeCallback(RetainedFunctionPtr function);
  std::string callMethod();
  std::string fetch();

  void scheduleTimer(int64_t id, double milliseconds, bool repeats);
  void arm(const std::shared_ptr<ScriptTimer>& timer, int64_t id, Clock::Duration deadline);
  void fireTimer(int64_t id);
  void cancelTimers();

  void drainJobs();

  duk_context* ctx_ = nullptr;
  const std::weak_ptr<ScriptHost> host_;
  const std::shared_ptr<DispatchQueue> queue_;
  bool invalidated_ = false;
  double nextFunctionId_ = 1;
  std::map<int64_t, std::shared_ptr<ScriptTimer>> timers_;
};

std::shared_ptr<JavaScriptRuntime> JavaScriptRuntime::make(std::weak_ptr<ScriptHost> host,
                                                           std::shared_ptr<DispatchQueue> queue) {
  std::shared_ptr<JavaScriptRuntime> runtime(new JavaScriptRuntime());
  runtime->engine_ = std::make_shared<Engine>(std::move(host), std::move(queue));
  if (!runtime->engine_->install()) return nullptr;
  return runtime;
}

JavaScriptRuntime::~JavaScriptRuntime() = default;

bool JavaScriptRuntime::evaluate(std::string_view source, const std::string& fileName) {
  return engine_->evaluate(source, fileName);
}

void JavaScriptRuntime::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  engine_->deliverEvent(name, body);
}

bool JavaScriptRuntime::runApplication(const std::string& componentName, int64_t rootTag,
                                       const Dictionary& initialProperties) {
  return engine_->runApplication(componentName, rootTag, initialProperties);
}

void JavaScriptRuntime::invalidate() { engine_->invalidate(); }

bool JavaScriptRuntime::Engine::install() {
  if (!ctx_) {
    NSLog("Script engine could not be created.");
    return false;
  }
  static const duk_function_list_entry kNatives[] = {
      {"moduleNames", nativeModuleNames, 0},
      {"moduleConfig", nativeModuleConfig, 1},
      {"callMethod", nativeCallMethod, 5},
      {"requestJobDrain", nativeRequestJobDrain, 0},
      {"print", nativePrint, 1},
      {"warn", nativeWarn, 1},
      {"reportError", nativeReportError, 1},
      {"scheduleTimer", nativeScheduleTimer, 3},
      {"cancelTimer", nativeCancelTimer, 1},
      {"createView", nativeCreateView, 2},
      {"updateView", nativeUpdateView, 2},
      {"setFrame", nativeSetFrame, 5},
      {"addChild", nativeAddChild, 2},
      {"removeView", nativeRemoveView, 1},
      {"viewManagerConfig", nativeViewManagerConfig, 1},
      {"fetch", nativeFetch, 6},
      {nullptr, nullptr, 0},
  };
  duk_push_global_stash(ctx_);
  duk_push_bare_object(ctx_);
  duk_put_prop_string(ctx_, -2, "functions");
  duk_pop(ctx_);

  duk_push_string(ctx_, kJavaScriptPrelude);
  duk_push_string(ctx_, kJavaScriptPreludeFileName);
  if (duk_pcompile(ctx_, 0) != 0 || duk_pcall(ctx_, 0) != 0) {
    NSLog(std::string("Script prelude failed: ") + duk_safe_to_string(ctx_, -1));
    duk_pop(ctx_);
    return false;
  }
  duk_push_global_object(ctx_);
  duk_push_object(ctx_);
  duk_put_function_list(ctx_, -1, kNatives);
  duk_push_string(ctx_, kJavaScriptPreludeFileName);
  duk_put_prop_string(ctx_, -2, "preludeFileName");
  if (duk_pcall(ctx_, 2) != 0) {
    NSLog(std::string("Script prelude failed: ") + duk_safe_to_string(ctx_, -1));
    duk_pop(ctx_);
    return false;
  }
  duk_push_global_stash(ctx_);
  duk_swap_top(ctx_, -2);
  duk_put_prop_string(ctx_, -2, "hooks");
  duk_pop(ctx_);
  return true;
}

void JavaScriptRuntime::Engine::pushHook(const char* name) {
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, "hooks");
  duk_get_prop_string(ctx_, -1, name);
  duk_replace(ctx_, -3);
  duk_pop(ctx_);
}

bool JavaScriptRuntime::Engine::callAndReport(duk_idx_t argumentCount) {
  bool ok = duk_pcall(ctx_, argumentCount) == 0;
  if (!ok) reportError(-1);
  duk_pop(ctx_);
  return ok;
}

void JavaScriptRuntime::Engine::reportError(duk_idx_t index) {
  index = duk_normalize_index(ctx_, index);
  pushHook("describeError");
  duk_dup(ctx_, index);
  std::string text;
  if (duk_pcall(ctx_, 1) == 0 && duk_is_string(ctx_, -1)) {
    text = stringAt(ctx_, -1);
  } else {
    text = std::string("uncaught ") + duk_safe_to_string(ctx_, index);
  }
  duk_pop(ctx_);
  NSLog("Script error: " + text);
}

bool JavaScriptRuntime::Engine::evaluate(std::string_view source, const std::string& fileName) {
  if (!usable()) return false;
  duk_push_lstring(ctx_, source.data(), source.size());
  duk_push_lstring(ctx_, fileName.data(), fileName.size());
  if (duk_pcompile(ctx_, 0) != 0) {
    reportError(-1);
    duk_pop(ctx_);
    return false;
  }
  return callAndReport(0);
}

void JavaScriptRuntime::Engine::deliverEvent(const std::string& name, const std::optional<Value>& body) {
  if (!usable()) return;
  pushHook("emitEvent");
  duk_push_lstring(ctx_, name.data(), name.size());
  duk_push_boolean(ctx_, body.has_value());
  if (body) {
    pushValue(ctx_, *body);
  } else {
    duk_push_undefined(ctx_);
  }
  callAndReport(3);
}

bool JavaScriptRuntime::Engine::runApplication(const std::string& componentName, int64_t rootTag,
                                               const Dictionary& initialProperties) {
  if (!usable()) return false;
  pushHook("runApplication");
  duk_push_lstring(ctx_, componentName.data(), componentName.size());
  pushValue(ctx_, Dictionary{{"rootTag", rootTag}, {"initialProps", initialProperties}});
  return callAndReport(2);
}

JavaScriptRuntime::Engine::RetainedFunctionPtr JavaScriptRuntime::Engine::retain(duk_idx_t index) {
  index = duk_normalize_index(ctx_, index);
  double id = nextFunctionId_++;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, "functions");
  duk_push_number(ctx_, id);
  duk_dup(ctx_, index);
  duk_put_prop(ctx_, -3);
  duk_pop_2(ctx_);
  return std::make_shared<RetainedFunction>(weak_from_this(), queue_, id);
}

void JavaScriptRuntime::Engine::pushRetained(double id) {
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, "functions");
  duk_push_number(ctx_, id);
  duk_get_prop(ctx_, -2);
  duk_replace(ctx_, -3);
  duk_pop(ctx_);
}

void JavaScriptRuntime::Engine::release(double id) {
  if (!ctx_) return;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, "functions");
  duk_push_number(ctx_, id);
  duk_del_prop(ctx_, -2);
  duk_pop_2(ctx_);
}

void JavaScriptRuntime::Engine::callFunction(double id, const Array& arguments) {
  if (!usable()) return;
  pushRetained(id);
  if (!duk_is_function(ctx_, -1)) {
    duk_pop(ctx_);
    return;
  }
  for (const auto& argument : arguments) pushValue(ctx_, argument);
  callAndReport(static_cast<duk_idx_t>(arguments.size()));
}

void JavaScriptRuntime::Engine::settle(double resolveId, double rejectId, const ScriptPromiseOutcome& outcome) {
  if (!usable()) return;
  if (const auto* value = std::get_if<Value>(&outcome)) {
    callFunction(resolveId, {*value});
    return;
  }
  const auto& rejection = std::get<ScriptRejection>(outcome);
  pushRetained(rejectId);
  pushHook("makeRejection");
  pushValue(ctx_, rejection.code ? Value(*rejection.code) : Value());
  pushValue(ctx_, rejection.message ? Value(*rejection.message) : Value());
  pushValue(ctx_, rejection.error ? Value(rejection.error) : Value());
  if (duk_pcall(ctx_, 3) != 0) {
    reportError(-1);
    duk_pop_2(ctx_);
    return;
  }
  callAndReport(1);
}

ScriptCallback JavaScriptRuntime::Engine::makeCallback(RetainedFunctionPtr function) {
  return [function = std::move(function), engine = weak_from_this(), queue = queue_](Array arguments) {
    queue->async([function, engine, arguments = std::move(arguments)] {
      if (auto alive = engine.lock()) alive->callFunction(function->id(), arguments);
    });
  };
}

// Stack: module name, method name, prepared arguments, resolve, reject.
std::string JavaScriptRuntime::Engine::callMethod() {
  auto host = host_.lock();
  if (!host) return "the script host is gone";
  std::string moduleName = stringAt(ctx_, 0);
  std::string methodName = stringAt(ctx_, 1);
  auto moduleClass = host->moduleClass(moduleName);
  if (!moduleClass) return "there is no module named " + moduleName;
  const auto* descriptor = moduleClass->method(methodName);
  if (!descriptor) return moduleName + " has no method named " + methodName;

  const size_t given = duk_is_array(ctx_, 2) ? duk_get_length(ctx_, 2) : 0;
  if (given > descriptor->parameters.size()) {
    return moduleName + "." + methodName + ": takes " + std::to_string(descriptor->parameters.size()) +
           " arguments, not " + std::to_string(given);
  }
  ScriptCall call;
  for (size_t i = 0; i < descriptor->parameters.size(); ++i) {
    duk_get_prop_index(ctx_, 2, static_cast<duk_uarridx_t>(i));
    if (descriptor->parameters[i] == ScriptMethodDescriptor::ParameterKind::callback) {
      if (!duk_is_function(ctx_, -1)) {
        duk_pop(ctx_);
        return moduleName + "." + methodName + ": argument " + std::to_string(i + 1) + " must be a function";
      }
      call.callbacks.push_back(makeCallback(retain(-1)));
    } else {
      call.values.push_back(valueAt(ctx_, -1));
    }
    duk_pop(ctx_);
  }
  if (descriptor->returnsPromise && duk_is_function(ctx_, 3) && duk_is_function(ctx_, 4)) {
    call.settle = [resolve = retain(3), reject = retain(4), engine = weak_from_this(),
                   queue = queue_](ScriptPromiseOutcome outcome) {
      queue->async([resolve, reject, engine, outcome = std::move(outcome)] {
        if (auto alive = engine.lock()) alive->settle(resolve->id(), reject->id(), outcome);
      });
    };
  }
  return host->callMethod(moduleName, methodName, std::move(call)).value_or(std::string());
}

// Stack: URL, method, header fields, body or null, response callback, error callback.
std::string JavaScriptRuntime::Engine::fetch() {
  auto host = host_.lock();
  if (!host) return "the script host is gone";
  std::string text = stringAt(ctx_, 0);
  auto url = URL::fromString(text);
  if (!url || url->scheme().empty()) return "Invalid URL: " + text;
  if (!duk_is_function(ctx_, 4) || !duk_is_function(ctx_, 5)) return "fetch needs its callbacks";
  URLRequest request(*url);
  request.setHTTPMethod(stringAt(ctx_, 1));
  Value headers = valueAt(ctx_, 2);
  if (headers.isDictionary()) {
    for (const auto& [field, value] : headers.asDictionary()) {
      if (value.isString()) request.setValue(value.asString(), field);
    }
  }
  if (duk_is_string(ctx_, 3)) request.setHTTPBody(Data::fromString(stringAt(ctx_, 3)));
  auto task = host->networkSession()->dataTaskWithRequest(
      std::move(request), [onResponse = retain(4), onError = retain(5), engine = weak_from_this(),
                           queue = queue_](std::optional<Data> data, URLResponsePtr response, ErrorPtr error) {
        double callback;
        Value argument;
        if (error || !response) {
          callback = onError->id();
          argument = "Network request failed: " + (error ? error->localizedDescription() : std::string("no response"));
        } else {
          auto http = std::dynamic_pointer_cast<HTTPURLResponse>(response);
          Dictionary fields;
          if (http) {
            for (const auto& [field, value] : http->allHeaderFields()) fields.set(field, value);
          }
          callback = onResponse->id();
          argument = Dictionary{{"status", http ? http->statusCode() : 200},
                                {"url", response->url().absoluteString()},
                                {"headers", std::move(fields)},
                                {"body", data ? data->toString() : std::string()}};
        }
        queue->async([onResponse, onError, engine, callback, argument = std::move(argument)] {
          if (auto alive = engine.lock()) alive->callFunction(callback, {argument});
        });
      });
  task->resume();
  return {};
}

void JavaScriptRuntime::Engine::scheduleTimer(int64_t id, double milliseconds, bool repeats) {
  if (!usable()) return;
  auto timer = std::make_shared<ScriptTimer>();
  timer->clock = Clock::shared();
  timer->repeats = repeats;
  // A repeating timer waits at least a millisecond, so one clock advance cannot spin on it.
  double wait = std::max(std::isfinite(milliseconds) ? milliseconds : 0.0, repeats ? 1.0 : 0.0);
  timer->interval = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(wait));
  timers_[id] = timer;
  arm(timer, id, timer->clock->now() + timer->interval);
}

void JavaScriptRuntime::Engine::arm(const std::shared_ptr<ScriptTimer>& timer, int64_t id, Clock::Duration deadline) {
  auto scheduled = timer->clock->schedule(
      deadline, [timer, id, deadline, engine = weak_from_this(), queue = queue_] {
        if (timer->isCancelled()) return;
        queue->async([engine, id] {
          if (auto alive = engine.lock()) alive->fireTimer(id);
        });
        // The next firing is due an interval after this one, so a long clock advance fires each in turn.
        if (timer->repeats) {
          if (auto alive = engine.lock()) alive->arm(timer, id, deadline + timer->interval);
        }
      });
  bool cancelled;
  {
    std::lock_guard lock(timer->mutex);
    timer->scheduleId = scheduled;
    cancelled = timer->cancelled;
  }
  if (cancelled) timer->clock->cancel(scheduled);
}

void JavaScriptRuntime::Engine::fireTimer(int64_t id) {
  if (!usable()) return;
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  if (!found->second->repeats) timers_.erase(found);
  pushHook("fireTimer");
  duk_push_number(ctx_, static_cast<double>(id));
  callAndReport(1);
}

void JavaScriptRuntime::Engine::cancelTimers() {
  for (auto& [id, timer] : timers_) timer->cancel();
  timers_.clear();
}

void JavaScriptRuntime::Engine::drainJobs() {
  if (!usable()) return;
  pushHook("drainJobs");
  callAndReport(0);
}

duk_ret_t JavaScriptRuntime::Engine::nativeModuleNames(duk_context* ctx) {
  auto host = of(ctx).host_.lock();
  duk_idx_t array = duk_push_array(ctx);
  if (!host) return 1;
  duk_uarridx_t index = 0;
  for (const auto& name : host->moduleNames()) {
    duk_push_lstring(ctx, name.data(), name.size());
    duk_put_prop_index(ctx, array, index++);
  }
  return 1;
}

duk_ret_t JavaScriptRuntime::Engine::nativeModuleConfig(duk_context* ctx) {
  auto host = of(ctx).host_.lock();
  std::string name = stringAt(ctx, 0);
  auto moduleClass = host ? host->moduleClass(name) : nullptr;
  if (!moduleClass) return 0;
  Array methods;
  for (const auto& method : moduleClass->methods) {
    Array parameters;
    for (auto kind : method.parameters) {
      parameters.push_back(kind == ScriptMethodDescriptor::ParameterKind::callback ? "callback" : "value");
    }
    methods.push_back(Dictionary{{"name", method.name()},
                                 {"promise", method.returnsPromise},
                                 {"synchronous", method.isSynchronous},
                                 {"parameters", std::move(parameters)}});
  }
  pushValue(ctx, Dictionary{{"constants", host->constants(name)}, {"methods", std::move(methods)}});
  return 1;
}

duk_ret_t JavaScriptRuntime::Engine::nativeCallMethod(duk_context* ctx) {
  std::string refusal = of(ctx).callMethod();
  if (refusal.empty()) return 0;
  duk_push_lstring(ctx, refusal.data(), refusal.size());
  return 1;
}

duk_ret_t JavaScriptRuntime::Engine::nativeRequestJobDrain(duk_context* ctx) {
  Engine& engine = of(ctx);
  engine.queue_->async([weak = engine.weak_from_this()] {
    if (auto alive = weak.lock()) alive->drainJobs();
  });
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativePrint(duk_context* ctx) {
  print(stringAt(ctx, 0));
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeWarn(duk_context* ctx) {
  NSLog(stringAt(ctx, 0));
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeReportError(duk_context* ctx) {
  of(ctx).reportError(0);
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeScheduleTimer(duk_context* ctx) {
  of(ctx).scheduleTimer(static_cast<int64_t>(duk_get_number(ctx, 0)), duk_get_number(ctx, 1),
                        duk_get_boolean(ctx, 2));
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeCancelTimer(duk_context* ctx) {
  Engine& engine = of(ctx);
  auto found = engine.timers_.find(static_cast<int64_t>(duk_get_number(ctx, 0)));
  if (found != engine.timers_.end()) {
    found->second->cancel();
    engine.timers_.erase(found);
  }
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeCreateView(duk_context* ctx) {
  auto host = of(ctx).host_.lock();
  if (!host) return 0;
  Value properties = valueAt(ctx, 1);
  int64_t tag = host->createView(stringAt(ctx, 0), properties.isDictionary() ? properties.asDictionary() : Dictionary());
  duk_push_number(ctx, static_cast<double>(tag));
  return 1;
}

duk_ret_t JavaScriptRuntime::Engine::nativeUpdateView(duk_context* ctx) {
  auto host = of(ctx).host_.lock();
  Value properties = valueAt(ctx, 1);
  if (host && properties.isDictionary()) {
    host->updateView(static_cast<int64_t>(duk_get_number(ctx, 0)), properties.asDictionary());
  }
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeSetFrame(duk_context* ctx) {
  if (auto host = of(ctx).host_.lock()) {
    host->setViewFrame(static_cast<int64_t>(duk_get_number(ctx, 0)),
                       CGRect::make(duk_get_number(ctx, 1), duk_get_number(ctx, 2), duk_get_number(ctx, 3),
                                    duk_get_number(ctx, 4)));
  }
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeAddChild(duk_context* ctx) {
  if (auto host = of(ctx).host_.lock()) {
    host->addChildView(static_cast<int64_t>(duk_get_number(ctx, 0)), static_cast<int64_t>(duk_get_number(ctx, 1)));
  }
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeRemoveView(duk_context* ctx) {
  if (auto host = of(ctx).host_.lock()) host->removeView(static_cast<int64_t>(duk_get_number(ctx, 0)));
  return 0;
}

duk_ret_t JavaScriptRuntime::Engine::nativeFetch(duk_context* ctx) {
  std::string refusal = of(ctx).fetch();
  if (refusal.empty()) return 0;
  duk_push_lstring(ctx, refusal.data(), refusal.size());
  return 1;
}

duk_ret_t JavaScriptRuntime::Engine::nativeViewManagerConfig(duk_context* ctx) {
  auto host = of(ctx).host_.lock();
  auto managerClass = host ? host->viewManagerClass(stringAt(ctx, 0)) : nullptr;
  if (!managerClass) return 0;
  Dictionary properties;
  for (const auto& property : managerClass->viewProperties) {
    Array config;
    for (auto& part : property.config()) config.push_back(std::move(part));
    properties.set(property.name, std::move(config));
  }
  pushValue(ctx, properties);
  return 1;
}

}  // namespace platform
