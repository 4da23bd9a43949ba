/*
 * Keeps registrations in order in one vector under a mutex and matches each post against their
 * name and sender filters. post copies the matching registrations while locked and delivers them
 * after unlocking, so a handler may register, remove or post again. Removal also clears a
 * registration's active flag, which stops deliveries already collected or queued; a registration
 * whose observer has died is dropped when a post reaches it.
 */
#include "platform/Foundation/NotificationCenter.h"

#include <stdexcept>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/SameOwner.h"

namespace platform {

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  // The pointer is never deleted, so the centre is never destroyed, even during static
  // destruction.
  static auto* center = new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
  return *center;
}

std::shared_ptr<NSObject> NotificationCenter::addObserver(std::string name, NSObjectPtr object,
                                                          std::shared_ptr<DispatchQueue> queue, Handler block) {
  // The token is the registration's weak observer and is also owned through retainedToken, so it
  // lives until removeObserver erases the registration.
  auto token = std::make_shared<NSObject>();
  auto registration = std::make_shared<Registration>();
  registration->observer = token;
  registration->retainedToken = token;
  registration->name = std::move(name);
  registration->object = object;
  // anyObject is stored separately because the weak object pointer cannot later tell a null filter
  // from a sender that has died.
  registration->anyObject = object == nullptr;
  registration->queue = std::move(queue);
  registration->handler = std::move(block);
  add(std::move(registration));
  return token;
}

void NotificationCenter::addObserver(NSObjectPtr observer, Handler selector, std::string name, NSObjectPtr object) {
  if (!observer) throw std::invalid_argument("notification observer must not be null");
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  registration->name = std::move(name);
  registration->object = object;
  registration->anyObject = object == nullptr;
  registration->handler = std::move(selector);
  add(std::move(registration));
}

void NotificationCenter::add(RegistrationPtr registration) {
  std::lock_guard lock(mutex_);
  registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const NSObjectPtr& observer, const std::string& name,
                                        const NSObjectPtr& object) {
  // A non-null object removes only registrations filtered on that sender, never any-sender ones;
  // an empty name matches every name.
  removeWhere([&](const Registration& registration) {
    return sameOwner(registration.observer, observer) && (name.empty() || registration.name == name) &&
           (!object || (!registration.anyObject && sameOwner(registration.object, object)));
  });
}

void NotificationCenter::removeObserver(const NSObjectPtr& observer) {
  removeWhere([&](const Registration& registration) { return sameOwner(registration.observer, observer); });
}

void NotificationCenter::removeWhere(const std::function<bool(const Registration&)>& matches) {
  std::vector<RegistrationPtr> removed;  // released after the lock: handlers may own objects whose destructors call in
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const RegistrationPtr& registration) {
    if (!matches(*registration)) return false;
    registration->active = false;
    removed.push_back(registration);
    return true;
  });
}

void NotificationCenter::post(const std::string& name, NSObjectPtr object, Dictionary userInfo) {
  Notification notification{name, std::move(object), std::move(userInfo)};
  std::vector<RegistrationPtr> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& registration : registrations_) {
      if (!registration->name.empty() && registration->name != name) continue;
      // A sender filter never matches a post with no object.
      if (!registration->anyObject && !(notification.object && sameOwner(registration->object, notification.object))) {
        continue;
      }
      matching.push_back(registration);
    }
  }
  for (const auto& registration : matching) deliver(registration, notification);
}

void NotificationCenter::deliver(const RegistrationPtr& registration, const Notification& notification) {
  if (!registration->active) return;
  auto observer = registration->observer.lock();
  if (!observer) {
    // Matched by address, so only this registration is removed.
    removeWhere([&](const Registration& candidate) { return &candidate == registration.get(); });
    return;
  }
  if (registration->queue) {
    // The lambda's copies keep the registration and notification alive until the queue runs it,
    // and active is checked again then.
    registration->queue->async([registration, notification] {
      if (registration->active) registration->handler(notification);
    });
    return;
  }
  registration->handler(notification);
}

}  // namespace platform
