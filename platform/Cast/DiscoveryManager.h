#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cast/CastDevice.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Told when the list of devices changed; main thread.
class DiscoveryManagerListener {
 public:
  virtual ~DiscoveryManagerListener() = default;
  virtual void didUpdateDeviceList() {}
};

// Finds receivers: those of the device profile and those announced on this host, each kept in the
// list while it answers a heartbeat. Multicast DNS is not spoken. Main thread only.
class DiscoveryManager : public std::enable_shared_from_this<DiscoveryManager> {
 public:
  // How often every known receiver is tried again, and how long one may take to answer.
  static constexpr std::chrono::seconds kProbeInterval{10};
  static constexpr std::chrono::milliseconds kProbeTimeout{3000};

  ~DiscoveryManager();

  // Listeners are held weakly, told in the order added.
  void addListener(const std::weak_ptr<DiscoveryManagerListener>& listener);
  void startDiscovery();
  bool discoveryActive() const { return active_; }

  size_t deviceCount() const { return devices_.size(); }
  CastDevicePtr deviceAtIndex(size_t index) const { return index < devices_.size() ? devices_[index] : nullptr; }
  CastDevicePtr deviceWithUniqueID(const std::string& uniqueID) const;

  // Tries every known receiver now.
  void probe();
  // Told after each change of the list, before the listeners, for the context's cast state.
  void setListObserver(std::function<void()> observer) { listObserver_ = std::move(observer); }

 private:
  void apply(uint64_t round, std::vector<DeviceProfile::CastReceiver> answered);

  bool active_ = false;
  std::vector<CastDevicePtr> devices_;
  std::vector<std::weak_ptr<DiscoveryManagerListener>> listeners_;
  std::function<void()> listObserver_;
  std::shared_ptr<Timer> timer_;
  NSObjectPtr directoryObserver_;
  uint64_t latestRound_ = 0;
};

}  // namespace platform
