#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NotificationCenter.h"

namespace tarsel {

// One notification registration as SingleRegisterKVO records it; holds its objects strongly.
struct NotificationObserverKey {
  std::shared_ptr<platform::NotificationCenter> source;
  platform::NSObjectPtr observer;
  std::string name;
  platform::NSObjectPtr object;  // null: notifications of any sender

  bool operator==(const NotificationObserverKey& other) const;
  size_t hash() const;
};

}  // namespace tarsel

template <>
struct std::hash<tarsel::NotificationObserverKey> {
  size_t operator()(const tarsel::NotificationObserverKey& key) const { return key.hash(); }
};
