#pragma once

#include <string>
#include <vector>

#include "platform/Device/DeviceProfile.h"

namespace platform {

// The receivers announced on this host besides those of the device profile: a simulated receiver
// adds itself when it starts and leaves when it stops. Each change posts
// kCastReceiverDirectoryDidChangeNotification on the calling thread. Safe from any thread.
class CastReceiverDirectory {
 public:
  static void add(DeviceProfile::CastReceiver receiver);
  // Removes that very receiver; one announced since under the same id stays.
  static void remove(const DeviceProfile::CastReceiver& receiver);
  static std::vector<DeviceProfile::CastReceiver> receivers();
};

inline constexpr char kCastReceiverDirectoryDidChangeNotification[] = "CastReceiverDirectoryDidChangeNotification";

}  // namespace platform
