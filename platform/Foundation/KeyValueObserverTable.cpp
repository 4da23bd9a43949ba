/*
 * Keeps each object's observations in a vector under one mutex and reports a change by copying the
 * matching registrations (snapshot) and calling each with the lock released. willChange reads the
 * old value when some registration wants it and pushes it on a stack kept per thread and key path;
 * didChange pops the innermost entry and reads the new value. Nested changes of one key on one
 * thread therefore pair up. A removed registration is marked inactive, so a delivery from an older
 * snapshot skips it, and an observer whose weak pointer has expired is dropped at its next
 * delivery.
 */
#include "platform/Foundation/KeyValueObserverTable.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/SameOwner.h"

namespace platform {
namespace {

bool wants(const auto& registration, NSKeyValueObservingOptions flag) { return contains(registration->options, flag); }

}  // namespace

uint64_t KeyValueObserverTable::addBlock(NSObject& object, std::string keyPath, NSKeyValueObservingOptions options,
                                         NSKeyValueObservingBlock block) {
  auto registration = std::make_shared<Registration>();
  registration->keyPath = std::move(keyPath);
  registration->options = options;
  registration->block = std::move(block);
  return add(object, std::move(registration));
}

void KeyValueObserverTable::addObserver(NSObject& object, const std::shared_ptr<NSObject>& observer,
                                        std::string keyPath, NSKeyValueObservingOptions options, void* context) {
  if (!observer) throw std::invalid_argument("key-value observer must not be null");
  auto registration = std::make_shared<Registration>();
  registration->keyPath = std::move(keyPath);
  registration->options = options;
  registration->observer = observer;
  registration->context = context;
  // The id from add is dropped: observer registrations are found by observer and key path in
  // removeObserver, not by id.
  add(object, std::move(registration));
}

uint64_t KeyValueObserverTable::add(NSObject& object, RegistrationPtr registration) {
  {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and are taken under the lock, so registrations added at once on several
    // threads get distinct ids.
    registration->id = nextId_++;
    registrations_.push_back(registration);
  }
  // The initial report runs with the lock released, after the registration is already listed; it
  // has no old value, isPrior stays false, and it carries the current value only with the newValue
  // option.
  if (wants(registration, NSKeyValueObservingOptions::initial)) {
    NSKeyValueObservedChange change;
    if (wants(registration, NSKeyValueObservingOptions::newValue)) change.newValue = object.valueForKey(registration->keyPath);
    deliver(registration, object, change);
  }
  return registration->id;
}

void KeyValueObserverTable::removeBlock(uint64_t id) {
  RegistrationPtr removed;  // released after the lock: its block may own objects whose destructors call in
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(registrations_.begin(), registrations_.end(),
                              [&](const RegistrationPtr& registration) { return registration->id == id; });
    // An unknown id, or one already removed, ends here without touching the list.
    if (found == registrations_.end()) return;
    removed = *found;
    removed->active = false;
    registrations_.erase(found);
  }
}

void KeyValueObserverTable::removeObserver(const std::shared_ptr<NSObject>& observer, const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  // Searching from the back finds the latest registration first; block registrations are passed
  // over, and the observer is matched against the weak pointer through sameOwner.
  auto found = std::find_if(registrations_.rbegin(), registrations_.rend(), [&](const RegistrationPtr& registration) {
    return !registration->block && registration->keyPath == keyPath && sameOwner(registration->observer, observer);
  });
  if (found == registrations_.rend()) {
    throw std::logic_error("Cannot remove an observer for the key path \"" + keyPath +
                           "\" because it is not registered as an observer.");
  }
  (*found)->active = false;
  // Turns the reverse iterator into a forward one at the same element: a reverse iterator at index
  // 2 has base() at index 3, and std::next(found).base() is at index 2.
  registrations_.erase(std::next(found).base());
}

void KeyValueObserverTable::remove(const RegistrationPtr& registration) {
  std::lock_guard lock(mutex_);
  registration->active = false;
  // Erases every copy of this pointer; a registration already taken out elsewhere erases nothing.
  std::erase(registrations_, registration);
}

// The copied shared pointers keep each registration alive through delivery even if it is removed
// meanwhile; registration order is kept.
std::vector<KeyValueObserverTable::RegistrationPtr> KeyValueObserverTable::snapshot(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  std::vector<RegistrationPtr> matching;
  for (const auto& registration : registrations_) {
    if (registration->keyPath == keyPath) matching.push_back(registration);
  }
  return matching;
}

void KeyValueObserverTable::willChange(NSObject& object, const std::string& keyPath) {
  auto registrations = snapshot(keyPath);
  std::optional<Value> oldValue;
  bool anyWantsOld = std::any_of(registrations.begin(), registrations.end(), [](const RegistrationPtr& registration) {
    return wants(registration, NSKeyValueObservingOptions::oldValue);
  });
  // The old value is read once for all registrations; when none wants it an empty value is still
  // pushed, so didChange's pop stays paired.
  if (anyWantsOld) oldValue = object.valueForKey(keyPath);
  {
    std::lock_guard lock(mutex_);
    // Pushed even with no registrations at all, so each willChange needs a didChange on the same
    // thread and key or the entry remains.
    pendingOldValues_[{std::this_thread::get_id(), keyPath}].push_back(oldValue);
  }
  for (const auto& registration : registrations) {
    if (!wants(registration, NSKeyValueObservingOptions::prior)) continue;
    NSKeyValueObservedChange change;
    change.isPrior = true;
    if (wants(registration, NSKeyValueObservingOptions::oldValue)) change.oldValue = oldValue;
    deliver(registration, object, change);
  }
}

void KeyValueObserverTable::didChange(NSObject& object, const std::string& keyPath) {
  std::optional<Value> oldValue;
  {
    std::lock_guard lock(mutex_);
    // Without a matching willChange there is no entry and the old value stays empty.
    auto pending = pendingOldValues_.find({std::this_thread::get_id(), keyPath});
    if (pending != pendingOldValues_.end()) {
      oldValue = std::move(pending->second.back());
      pending->second.pop_back();
      if (pending->second.empty()) pendingOldValues_.erase(pending);
    }
  }
  // A second snapshot: a registration added between the two halves gets the after report, with an
  // empty old value if no registration wanted one at willChange time.
  auto registrations = snapshot(keyPath);
  bool anyWantsNew = std::any_of(registrations.begin(), registrations.end(), [](const RegistrationPtr& registration) {
    return wants(registration, NSKeyValueObservingOptions::newValue);
  });
  std::optional<Value> newValue;
  if (anyWantsNew) newValue = object.valueForKey(keyPath);
  // Every matching registration gets the after report, whatever its options.
  for (const auto& registration : registrations) {
    NSKeyValueObservedChange change;
    if (wants(registration, NSKeyValueObservingOptions::oldValue)) change.oldValue = oldValue;
    if (wants(registration, NSKeyValueObservingOptions::newValue)) change.newValue = newValue;
    deliver(registration, object, change);
  }
}

void KeyValueObserverTable::deliver(const RegistrationPtr& registration, NSObject& object,
                                    const NSKeyValueObservedChange& change) {
  if (!registration->active) return;
  if (registration->block) {
    registration->block(object, change);
    return;
  }
  // Locking the weak pointer keeps the observer alive for the length of the call.
  auto observer = registration->observer.lock();
  if (!observer) {
    // An observer that no longer exists is unregistered here and gets no report.
    remove(registration);
    return;
  }
  observer->observeValue(registration->keyPath, object, change, registration->context);
}

}  // namespace platform
