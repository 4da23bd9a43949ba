/*
 * Keeps the announced receivers in one mutex-guarded list. Changes post the directory notification
 * after the lock is released, so observers can call receivers() without deadlocking.
 */
#include "platform/Cast/CastReceiverDirectory.h"

#include <algorithm>
#include <mutex>

#include "platform/Foundation/NotificationCenter.h"

namespace platform {
namespace {

struct Directory {
  std::mutex mutex;  // guards receivers; never held while posting
  std::vector<DeviceProfile::CastReceiver> receivers;
};

Directory& directory() {
  static auto* instance = new Directory;
  return *instance;
}

}  // namespace

void CastReceiverDirectory::add(DeviceProfile::CastReceiver receiver) {
  {
    std::lock_guard lock(directory().mutex);
    auto& receivers = directory().receivers;
    // Adding replaces any receiver with the same deviceId, so the list holds at most one receiver
    // per id and the newest comes last.
    std::erase_if(receivers, [&](const auto& each) { return each.deviceId == receiver.deviceId; });
    receivers.push_back(std::move(receiver));
  }
  NotificationCenter::defaultCenter()->post(kCastReceiverDirectoryDidChangeNotification, nullptr);
}

void CastReceiverDirectory::remove(const DeviceProfile::CastReceiver& receiver) {
  size_t removed;
  {
    std::lock_guard lock(directory().mutex);
    // Matches whole values rather than ids, and the notification is posted only when something was
    // removed.
    removed = std::erase_if(directory().receivers, [&](const auto& each) { return each == receiver; });
  }
  if (removed > 0) NotificationCenter::defaultCenter()->post(kCastReceiverDirectoryDidChangeNotification, nullptr);
}

std::vector<DeviceProfile::CastReceiver> CastReceiverDirectory::receivers() {
  std::lock_guard lock(directory().mutex);
  return directory().receivers;
}

}  // namespace platform
