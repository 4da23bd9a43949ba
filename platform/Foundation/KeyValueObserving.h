#pragma once

#include <functional>
#include <optional>

#include "platform/Foundation/Value.h"

namespace platform {

class NSObject;

// What a key-value observation asks to be told; flags combine with |.
enum class NSKeyValueObservingOptions : unsigned {
  none = 0,
  newValue = 1 << 0,  // the change carries the value after it
  oldValue = 1 << 1,  // the change carries the value before it
  initial = 1 << 2,   // one call with the current value as soon as the observation is added
  prior = 1 << 3,     // one extra call before each change as well as after it
};

constexpr NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b) {
  return static_cast<NSKeyValueObservingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool contains(NSKeyValueObservingOptions options, NSKeyValueObservingOptions flag) {
  return (static_cast<unsigned>(options) & static_cast<unsigned>(flag)) != 0;
}

// One report of a key-value observation; values are present only where the options asked for them.
struct NSKeyValueObservedChange {
  std::optional<Value> oldValue;
  std::optional<Value> newValue;
  bool isPrior = false;  // sent before the change; never carries a new value
};

// The block of a block-form observation: the observed object and the change.
using NSKeyValueObservingBlock = std::function<void(NSObject& object, const NSKeyValueObservedChange& change)>;

}  // namespace platform
