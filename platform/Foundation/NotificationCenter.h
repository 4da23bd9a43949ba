#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"

namespace platform {

class DispatchQueue;

// One posted notification.
struct Notification {
  std::string name;
  NSObjectPtr object;  // the sender, or null
  Dictionary userInfo;
};

// Delivers posted notifications to the registrations whose name and sender filters match. An empty
// name filter matches every name; a null object filter matches every sender, any other matches one
// sender by identity.
class NotificationCenter : public NSObject {
 public:
  using Handler = std::function<void(const Notification&)>;

  static std::shared_ptr<NotificationCenter> defaultCenter();

  // Block form. The centre keeps the registration until removeObserver is called with the returned
  // token; releasing the token does not end it. Without a queue the block runs on the posting
  // thread; with one it runs there asynchronously, and not at all once the token is removed.
  std::shared_ptr<NSObject> addObserver(std::string name, NSObjectPtr object, std::shared_ptr<DispatchQueue> queue,
                                        Handler block);

  // Observer form: selector runs on the posting thread while observer lives. The observer is held
  // weakly, so selector must not hold it strongly; a dead observer's registrations are dropped.
  virtual void addObserver(NSObjectPtr observer, Handler selector, std::string name, NSObjectPtr object);
  // Removes observer's registrations that match name (empty: any) and object (null: any sender).
  virtual void removeObserver(const NSObjectPtr& observer, const std::string& name, const NSObjectPtr& object);
  // Removes every registration of observer (or of a block token).
  virtual void removeObserver(const NSObjectPtr& observer);

  // Tells every matching registration, synchronously on the calling thread, in registration order.
  void post(const std::string& name, NSObjectPtr object, Dictionary userInfo = {});

 private:
  struct Registration {
    std::weak_ptr<NSObject> observer;
    NSObjectPtr retainedToken;  // block form: the centre owns its token
    std::string name;
    std::weak_ptr<NSObject> object;
    bool anyObject = true;
    std::shared_ptr<DispatchQueue> queue;
    Handler handler;
    std::atomic<bool> active{true};  // cleared on removal, so a delivery in flight skips it
  };
  using RegistrationPtr = std::shared_ptr<Registration>;

  void add(RegistrationPtr registration);
  void removeWhere(const std::function<bool(const Registration&)>& matches);
  void deliver(const RegistrationPtr& registration, const Notification& notification);

  std::mutex mutex_;  // guards registrations_; never held while a handler runs
  std::vector<RegistrationPtr> registrations_;
};

}  // namespace platform
