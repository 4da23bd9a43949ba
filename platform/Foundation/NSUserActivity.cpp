/*
 * Keeps a process-wide weak record of the current activity under one mutex, which also guards each
 * activity's invalidated flag, so becoming current and invalidating cannot interleave.
 */
#include "platform/Foundation/NSUserActivity.h"

#include <mutex>

namespace platform {
namespace {

std::mutex currentMutex;  // guards current and every activity's invalidated_ flag
std::weak_ptr<NSUserActivity> current;

}  // namespace

void NSUserActivity::becomeCurrent() {
  std::lock_guard lock(currentMutex);
  if (invalidated_) return;
  // Only a weak reference is recorded, so currentActivity returns null once the activity is
  // destroyed.
  current = std::static_pointer_cast<NSUserActivity>(shared_from_this());
}

void NSUserActivity::resignCurrent() {
  std::lock_guard lock(currentMutex);
  if (current.lock().get() == this) current.reset();
}

void NSUserActivity::invalidate() {
  std::lock_guard lock(currentMutex);
  invalidated_ = true;
  if (current.lock().get() == this) current.reset();
}

bool NSUserActivity::isInvalidated() const {
  std::lock_guard lock(currentMutex);
  return invalidated_;
}

std::shared_ptr<NSUserActivity> NSUserActivity::currentActivity() {
  std::lock_guard lock(currentMutex);
  return current.lock();
}

}  // namespace platform
