#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation/KeyValueObserving.h"
#include "platform/Foundation/NSKeyValueObservation.h"
#include "platform/Foundation/Value.h"

namespace platform {

class KeyValueObserverTable;
class NSObject;
using NSObjectPtr = std::shared_ptr<NSObject>;

// Base of the platform's reference-type objects: identity, equality, hashing and key-value observation.
class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject();
  // A copy is a new identity: it starts with no observers, and assignment keeps the target's own.
  NSObject(const NSObject& other);
  NSObject& operator=(const NSObject& other);
  virtual ~NSObject();

  // Identity unless a subclass says otherwise.
  virtual bool isEqual(const NSObject& other) const { return this == &other; }
  virtual size_t hash() const { return std::hash<const void*>()(this); }

  // Observes keyPath of this object until the token is invalidated or destroyed.
  std::unique_ptr<NSKeyValueObservation> observe(const std::string& keyPath, NSKeyValueObservingOptions options,
                                                 NSKeyValueObservingBlock block);
  // Tells observer's observeValue of each change of keyPath. The observer is held weakly; adding
  // it twice makes two registrations, each reported and each needing its own removal.
  void addObserver(const NSObjectPtr& observer, const std::string& keyPath, NSKeyValueObservingOptions options,
                   void* context);
  // Removes one registration of observer for keyPath; throws std::logic_error when there is none.
  void removeObserver(const NSObjectPtr& observer, const std::string& keyPath);

  // Receives the changes of the objects this one observes through addObserver.
  virtual void observeValue(const std::string& keyPath, NSObject& object, const NSKeyValueObservedChange& change,
                            void* context) {}
  // The current value of an observable property, read for the reported old and new values.
  virtual Value valueForKey(const std::string& key) const { return {}; }

  // A stand-in calls these around each change of an observable property, without holding a lock
  // that its valueForKey takes; observers are told synchronously on the calling thread.
  void willChangeValue(const std::string& key);
  void didChangeValue(const std::string& key);

 private:
  std::shared_ptr<KeyValueObserverTable> keyValueObservers_;
};

}  // namespace platform
