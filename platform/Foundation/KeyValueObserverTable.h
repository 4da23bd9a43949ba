#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Foundation/KeyValueObserving.h"

namespace platform {

// The key-value observations registered on one object, and their delivery. Every report is made
// synchronously on the thread that changes the value, to a snapshot of the registrations.
class KeyValueObserverTable {
 public:
  // Registers a block and answers its id; with the initial option the block is called before this returns.
  uint64_t addBlock(NSObject& object, std::string keyPath, NSKeyValueObservingOptions options,
                    NSKeyValueObservingBlock block);
  // Ends a block registration; an unknown or already removed id is ignored.
  void removeBlock(uint64_t id);

  // Registers an observer, held weakly, whose observeValue is told of each change; adding it
  // twice registers it twice.
  void addObserver(NSObject& object, const std::shared_ptr<NSObject>& observer, std::string keyPath,
                   NSKeyValueObservingOptions options, void* context);
  // Removes the latest matching registration; throws std::logic_error when there is none.
  void removeObserver(const std::shared_ptr<NSObject>& observer, const std::string& keyPath);

  // The two halves of a change of keyPath on the calling thread; object's valueForKey is read for
  // the old and new values, so the caller must not hold a lock that valueForKey takes.
  void willChange(NSObject& object, const std::string& keyPath);
  void didChange(NSObject& object, const std::string& keyPath);

 private:
  struct Registration {
    uint64_t id = 0;
    std::string keyPath;
    NSKeyValueObservingOptions options = NSKeyValueObservingOptions::none;
    NSKeyValueObservingBlock block;    // block form
    std::weak_ptr<NSObject> observer;  // observer form
    void* context = nullptr;
    std::atomic<bool> active{true};    // cleared on removal, so a delivery in flight skips it
  };
  using RegistrationPtr = std::shared_ptr<Registration>;
  using PendingKey = std::pair<std::thread::id, std::string>;

  uint64_t add(NSObject& object, RegistrationPtr registration);
  std::vector<RegistrationPtr> snapshot(const std::string& keyPath);
  void remove(const RegistrationPtr& registration);
  void deliver(const RegistrationPtr& registration, NSObject& object, const NSKeyValueObservedChange& change);

  std::mutex mutex_;  // guards the fields below; never held while calling out
  uint64_t nextId_ = 1;
  std::vector<RegistrationPtr> registrations_;
  std::map<PendingKey, std::vector<std::optional<Value>>> pendingOldValues_;  // per thread and key, innermost last
};

}  // namespace platform
