#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Foundation/NSObject.h"

namespace tarsel {

// One key-value registration as SingleRegisterKVO records it; holds its objects strongly.
struct NSObjectObserverKey {
  platform::NSObjectPtr source;
  platform::NSObjectPtr observer;
  std::string forKeyPath;

  bool operator==(const NSObjectObserverKey& other) const;
  size_t hash() const;
};

}  // namespace tarsel

template <>
struct std::hash<tarsel::NSObjectObserverKey> {
  size_t operator()(const tarsel::NSObjectObserverKey& key) const { return key.hash(); }
};
