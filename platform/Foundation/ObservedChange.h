#pragma once

#include <mutex>
#include <string>

#include "platform/Foundation/NSObject.h"

namespace platform {

// Changes an observable property of object: observers hear before and after, and mutation runs in
// between under mutex, which is not held while they are told.
template <typename Mutation>
void changeObservedValue(NSObject& object, const std::string& key, std::mutex& mutex, Mutation&& mutation) {
  object.willChangeValue(key);
  {
    std::lock_guard lock(mutex);
    mutation();
  }
  object.didChangeValue(key);
}

}  // namespace platform
