#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptArgument.h"
#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptTypeName.h"

namespace platform {

class ScriptModule;

// The arguments of one call as the host hands them to a method.
struct ScriptMethodArguments {
  Array values;                            // the script's plain arguments, in order
  std::vector<ScriptCallback> callbacks;   // the script's function arguments, in order; empty: none given
  std::shared_ptr<ScriptPromise> promise;  // set for a promise method: its resolver and rejecter answer it
};

// A call made ready to run on its module (it answers the method's return value, null for none), or
// why its arguments do not fit.
using ScriptMethodBinding = Result<std::function<Value(ScriptModule&)>, std::string>;

// One exported method of a module class.
struct ScriptMethodDescriptor {
  // optionalCallback takes a function, null or nothing.
  enum class ParameterKind { value, callback, optionalCallback };

  std::string scriptName;  // empty: the selector up to its first colon
  std::string selector;    // "load:licenseUri:certificate:initialPosition:"
  bool isSynchronous = false;
  std::vector<ParameterKind> parameters;  // what the script passes, in order; the promise is not among them
  bool returnsPromise = false;
  // Takes what it binds out of the arguments; their emptied lists stay with the caller, to be freed
  // where they were made.
  std::function<ScriptMethodBinding(ScriptMethodArguments&)> bind;

  // The name the script calls it by.
  std::string name() const;
};

namespace script_method_detail {

enum class Slot { value, callback, optionalCallback, resolver, rejecter };

template <typename P>
constexpr Slot slotOf() {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, ScriptCallback>) return Slot::callback;
  if constexpr (std::is_same_v<D, std::optional<ScriptCallback>>) return Slot::optionalCallback;
  if constexpr (std::is_same_v<D, PromiseResolver>) return Slot::resolver;
  if constexpr (std::is_same_v<D, PromiseRejecter>) return Slot::rejecter;
  return Slot::value;
}

template <typename... Ps>
struct Layout {
  static constexpr std::array<Slot, sizeof...(Ps)> kSlots{slotOf<Ps>()...};
  static constexpr size_t kSize = sizeof...(Ps);

  static constexpr size_t count(Slot slot) {
    size_t n = 0;
    for (Slot each : kSlots) n += each == slot ? 1 : 0;
    return n;
  }
  static constexpr bool isFunction(Slot slot) { return slot == Slot::callback || slot == Slot::optionalCallback; }
  static constexpr size_t functionCount() { return count(Slot::callback) + count(Slot::optionalCallback); }
  // Index of parameter i among the values, or among the functions.
  static constexpr size_t indexAmongKind(size_t i) {
    size_t n = 0;
    for (size_t j = 0; j < i; ++j) n += kSlots[i] == Slot::value ? kSlots[j] == Slot::value : isFunction(kSlots[j]);
    return n;
  }
  // Position of parameter i among what the script passes.
  static constexpr size_t scriptPosition(size_t i) {
    size_t n = 0;
    for (size_t j = 0; j < i; ++j) n += kSlots[j] == Slot::value || isFunction(kSlots[j]) ? 1 : 0;
    return n;
  }
  // A promise method ends with exactly one resolver and then one rejecter.
  static constexpr bool promiseBlocksWellPlaced() {
    size_t resolvers = count(Slot::resolver), rejecters = count(Slot::rejecter);
    if (resolvers == 0 && rejecters == 0) return true;
    return resolvers == 1 && rejecters == 1 && kSize >= 2 && kSlots[kSize - 2] == Slot::resolver &&
           kSlots[kSize - 1] == Slot::rejecter;
  }
};

// Parameter I of a call, or why the script's argument does not fit it. What can be taken whole is
// moved out of the arguments (each is taken once): a large value is not copied.
template <typename P, size_t I, typename L>
Result<std::remove_cvref_t<P>, ArgumentRefusal> take(ScriptMethodArguments& arguments) {
  constexpr Slot slot = L::kSlots[I];
  if constexpr (slot == Slot::callback) {
    ScriptCallback& callback = arguments.callbacks[L::indexAmongKind(I)];
    if (!callback) return ArgumentRefusal{" must be a function"};
    return std::move(callback);
  } else if constexpr (slot == Slot::optionalCallback) {
    ScriptCallback& callback = arguments.callbacks[L::indexAmongKind(I)];
    return callback ? std::optional<ScriptCallback>(std::move(callback)) : std::optional<ScriptCallback>();
  } else if constexpr (slot == Slot::resolver) {
    return PromiseResolver(arguments.promise);
  } else if constexpr (slot == Slot::rejecter) {
    return PromiseRejecter(std::move(arguments.promise));
  } else if constexpr (std::is_same_v<std::remove_cvref_t<P>, Value>) {
    return std::move(arguments.values[L::indexAmongKind(I)]);
  } else {
    return readScriptArgument<std::remove_cvref_t<P>>(arguments.values[L::indexAmongKind(I)]);
  }
}

}  // namespace script_method_detail

// Describes a member function as an exported method. Its parameters are script values (any type
// with a ScriptArgument), ScriptCallbacks (std::optional for one the script may leave out or pass
// null), and for a promise method a PromiseResolver and a PromiseRejecter last. The selector has one
// colon per parameter. What a synchronous method returns (any type with a ScriptArgument) reaches
// the script.
template <typename Module, typename Result, typename... Params>
ScriptMethodDescriptor exportScriptMethod(std::string selector, Result (Module::*method)(Params...),
                                          std::string scriptName = {}, bool isSynchronous = false) {
  using L = script_method_detail::Layout<Params...>;
  using script_method_detail::Slot;
  static_assert(L::promiseBlocksWellPlaced(), "a promise method ends with a PromiseResolver and a PromiseRejecter");

  size_t colons = 0;
  for (char c : selector) colons += c == ':' ? 1 : 0;
  if (colons != sizeof...(Params)) {
    throw std::logic_error("selector " + selector + " does not name " + std::to_string(sizeof...(Params)) +
                           " parameters");
  }

  ScriptMethodDescriptor descriptor;
  descriptor.scriptName = std::move(scriptName);
  descriptor.selector = std::move(selector);
  descriptor.isSynchronous = isSynchronous;
  descriptor.returnsPromise = L::count(Slot::resolver) == 1;
  for (Slot slot : L::kSlots) {
    if (slot == Slot::value) descriptor.parameters.push_back(ScriptMethodDescriptor::ParameterKind::value);
    if (slot == Slot::callback) descriptor.parameters.push_back(ScriptMethodDescriptor::ParameterKind::callback);
    if (slot == Slot::optionalCallback) {
      descriptor.parameters.push_back(ScriptMethodDescriptor::ParameterKind::optionalCallback);
    }
  }
  descriptor.bind = [method](ScriptMethodArguments& arguments) -> ScriptMethodBinding {
    const size_t expected = L::count(Slot::value) + L::functionCount();
    const size_t given = arguments.values.size() + arguments.callbacks.size();
    if (arguments.values.size() != L::count(Slot::value) || arguments.callbacks.size() != L::functionCount()) {
      return "takes " + std::to_string(expected) + " arguments, not " + std::to_string(given);
    }
    if (L::count(Slot::resolver) == 1 && !arguments.promise) {
      return std::string("answers through a promise, and the call brought none");
    }
    auto converted = [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple<platform::Result<std::remove_cvref_t<Params>, ArgumentRefusal>...>{
          script_method_detail::take<Params, I, L>(arguments)...};
    }(std::index_sequence_for<Params...>{});
    // The first parameter that its argument does not fit.
    std::optional<std::string> refused;
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((refused || std::get<I>(converted)
            ? void()
            : void(refused = "argument " + std::to_string(L::scriptPosition(I) + 1) +
                             std::get<I>(converted).error().text)),
       ...);
    }(std::index_sequence_for<Params...>{});
    if (refused) return std::move(*refused);
    auto parameters = [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple<std::remove_cvref_t<Params>...>{std::move(*std::get<I>(converted))...};
    }(std::index_sequence_for<Params...>{});
    return std::function<Value(ScriptModule&)>(
        [method, parameters = std::move(parameters)](ScriptModule& module) mutable -> Value {
          return std::apply(
              [&](auto&... parameter) -> Value {
                if constexpr (std::is_void_v<Result>) {
                  (static_cast<Module&>(module).*method)(std::move(parameter)...);
                  return Value();
                } else {
                  return ScriptArgument<Result>::toValue((static_cast<Module&>(module).*method)(std::move(parameter)...));
                }
              },
              parameters);
        });
  };
  return descriptor;
}

}  // namespace platform
