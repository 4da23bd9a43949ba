#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace platform {

// Where a forwarded event goes: the listening module, the event's script name and its body.
using ScriptEventRoute =
    std::function<void(ScriptEventEmitter& listener, const std::string& name, std::optional<Value> body)>;

// The route every module takes unless it says otherwise: the listener's own sendScriptEvent.
inline void sendThroughListener(ScriptEventEmitter& listener, const std::string& name, std::optional<Value> body) {
  listener.sendScriptEvent(name, std::move(body));
}

// The source of a table whose module forwards no typed events.
struct NoScriptEventSource {};

// The default encoder: an event's value is its body as it is; an event without a value has none.
struct PayloadAsBody {
  std::optional<Value> operator()() const { return std::nullopt; }
  template <class T>
    requires std::convertible_to<const T&, Value>
  std::optional<Value> operator()(const T& payload) const {
    return Value(payload);
  }
};

// One typed event of Source that the script receives: a member with addListener(listener, handler),
// whose handler gets the listener and the event's value (or the listener alone), and the encoder
// that turns that value into the body.
template <class Source>
class ScriptEventForward {
 public:
  template <class Event, class Encode = PayloadAsBody>
  ScriptEventForward(Event Source::*event, Encode encode = {})
      : subscribe_([event, encode = std::move(encode)](Source& source,
                                                       const std::shared_ptr<ScriptEventEmitter>& listener,
                                                       const std::string& name, const ScriptEventRoute& route) {
          (source.*event).addListener(listener,
                                      [encode, name, route](ScriptEventEmitter& module, const auto&... value) -> void {
                                        route(module, name, encode(value...));
                                      });
        }) {}

  // Adds listener to the event of source; each value goes along route as the named event.
  void subscribe(Source& source, const std::shared_ptr<ScriptEventEmitter>& listener, const std::string& name,
                 const ScriptEventRoute& route) const {
    subscribe_(source, listener, name, route);
  }

 private:
  std::function<void(Source&, const std::shared_ptr<ScriptEventEmitter>&, const std::string&, const ScriptEventRoute&)>
      subscribe_;
};

// The events a module sends to the script, declared once: the names it supports, the constants it
// exports for them and the typed events of Source it forwards, all in row order.
template <class Source = NoScriptEventSource>
class ScriptEventTable {
 public:
  using Forward = ScriptEventForward<Source>;

  // One event: its script name, the constant the module exports it under (empty: none) and the typed
  // events sent under that name.
  struct Row {
    Row(std::string name, std::string constant = {}, std::same_as<Forward> auto... forwards)
        : name(std::move(name)), constant(std::move(constant)), forwards{std::move(forwards)...} {}

    std::string name;
    std::string constant;
    std::vector<Forward> forwards;
  };

  ScriptEventTable(std::initializer_list<Row> rows) : rows_(rows) {
    for (const auto& row : rows_) names_.push_back(row.name);
  }

  const std::vector<std::string>& names() const { return names_; }

  // Each exported constant, with the event name as its value.
  Dictionary constants() const {
    Dictionary constants;
    for (const auto& row : rows_) {
      if (!row.constant.empty()) constants.set(row.constant, row.name);
    }
    return constants;
  }

  // Adds listener to every forwarded event of source. The source holds the listener as it holds any.
  void subscribe(Source& source, const std::shared_ptr<ScriptEventEmitter>& listener,
                 const ScriptEventRoute& route = sendThroughListener) const {
    for (const auto& row : rows_) {
      for (const auto& forward : row.forwards) forward.subscribe(source, listener, row.name, route);
    }
  }

 private:
  std::vector<Row> rows_;
  std::vector<std::string> names_;
};

}  // namespace platform
