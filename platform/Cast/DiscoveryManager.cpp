/*
 * Keeps the device list made of the receivers that answered the newest probe round. startDiscovery
 * starts a repeating timer and a directory observer, and both call probe. probe sends each
 * candidate receiver a probe and gathers the answers in a shared round record. The last answer to
 * arrive posts apply to the main queue. apply drops stale rounds, leaves an unchanged list alone,
 * reuses devices whose receiver is unchanged, then tells the list observer and the listeners.
 */
#include "platform/Cast/DiscoveryManager.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/Cast/CastReceiverDirectory.h"
#include "platform/Cast/CastReceiverProbe.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/NotificationCenter.h"

namespace platform {
namespace {

// The receivers to try: the profile's, then those announced here (each id once in the directory),
// an announced receiver standing in for a listed one of its id.
std::vector<DeviceProfile::CastReceiver> candidates() {
  auto receivers = DeviceProfile::current().castReceivers;
  auto announced = CastReceiverDirectory::receivers();
  std::unordered_set<std::string> announcedIds;
  for (const auto& each : announced) announcedIds.insert(each.deviceId);
  // A profile receiver whose id is also announced is dropped. The announced entry replaces it and
  // goes after the remaining profile receivers.
  std::erase_if(receivers, [&](const auto& each) { return announcedIds.contains(each.deviceId); });
  std::move(announced.begin(), announced.end(), std::back_inserter(receivers));
  return receivers;
}

}  // namespace

DiscoveryManager::~DiscoveryManager() {
  // The timer holds only a weak pointer, but invalidating it stops further firings.
  if (timer_) timer_->invalidate();
  if (directoryObserver_) NotificationCenter::defaultCenter()->removeObserver(directoryObserver_);
}

void DiscoveryManager::addListener(const std::weak_ptr<DiscoveryManagerListener>& listener) {
  listeners_.push_back(listener);
}

CastDevicePtr DiscoveryManager::deviceWithUniqueID(const std::string& uniqueID) const {
  for (const auto& device : devices_) {
    if (device->uniqueID() == uniqueID) return device;
  }
  return nullptr;
}

void DiscoveryManager::startDiscovery() {
  // A second call would add another timer and another observer, and each would probe again.
  if (active_) return;
  active_ = true;
  std::weak_ptr<DiscoveryManager> weak = weak_from_this();
  timer_ = Timer::scheduledTimer(kProbeInterval, true, [weak](Timer&) {
    if (auto self = weak.lock()) self->probe();
  });
  directoryObserver_ = NotificationCenter::defaultCenter()->addObserver(
      kCastReceiverDirectoryDidChangeNotification, nullptr, nullptr,
      [weak](const Notification&) { asyncOnMainIfAlive(weak, [](DiscoveryManager& self) { self.probe(); }); });
  // Probes at once rather than after the first interval.
  probe();
}

void DiscoveryManager::probe() {
  if (!active_) return;
  // Numbers the round so that apply can drop answers from older rounds. For example, if round 3
  // finishes after round 4 started, round 3 is ignored.
  uint64_t round = ++latestRound_;
  // One list shared by every probe of the round: a copy per probe would grow with the square.
  struct Round {
    explicit Round(std::vector<DeviceProfile::CastReceiver> list) : receivers(std::move(list)) {}
    const std::vector<DeviceProfile::CastReceiver> receivers;
    std::mutex mutex;  // guards answered and remaining
    std::vector<bool> answered;
    size_t remaining;
  };
  auto state = std::make_shared<Round>(candidates());
  const auto& receivers = state->receivers;
  state->answered.assign(receivers.size(), false);
  state->remaining = receivers.size();
  std::weak_ptr<DiscoveryManager> weak = weak_from_this();
  // With no candidates no callback would ever fire, so the empty list is applied here.
  if (receivers.empty()) {
    apply(round, {});
    return;
  }
  for (size_t index = 0; index < receivers.size(); ++index) {
    // Each callback holds the Round by shared pointer, so the Round lives until the last answer.
    CastReceiverProbe::shared().probe(receivers[index], kProbeTimeout, [weak, state, index, round](bool heard) {
      bool last;
      {
        std::lock_guard lock(state->mutex);
        state->answered[index] = heard;
        // The lock lets exactly one callback see the count reach zero. With three receivers the
        // count goes 3, 2, 1, 0, and only the third answer builds the list.
        last = --state->remaining == 0;
      }
      if (!last) return;
      std::vector<DeviceProfile::CastReceiver> found;
      // The list follows candidate order, not the order in which answers arrived.
      for (size_t i = 0; i < state->receivers.size(); ++i) {
        if (state->answered[i]) found.push_back(state->receivers[i]);
      }
      asyncOnMainIfAlive(weak, [round, found = std::move(found)](DiscoveryManager& self) { self.apply(round, found); });
    });
  }
}

void DiscoveryManager::apply(uint64_t round, std::vector<DeviceProfile::CastReceiver> answered) {
  // A later round knows better.
  if (round != latestRound_) return;
  // Compares in order, so the same receivers in another order count as a change.
  bool same = answered.size() == devices_.size();
  for (size_t i = 0; same && i < answered.size(); ++i) same = devices_[i]->receiver() == answered[i];
  if (same) return;
  std::unordered_map<std::string, CastDevicePtr> previous;
  for (const auto& device : devices_) previous.emplace(device->uniqueID(), device);
  std::vector<CastDevicePtr> devices;
  for (auto& receiver : answered) {
    // A device that stays keeps its identity.
    auto kept = previous.find(receiver.deviceId);
    // Keeping the id is not enough: a receiver whose details changed gets a new device.
    bool stays = kept != previous.end() && kept->second->receiver() == receiver;
    devices.push_back(stays ? kept->second : std::make_shared<CastDevice>(std::move(receiver)));
  }
  devices_ = std::move(devices);
  if (listObserver_) listObserver_();
  // Iterates a copy in case a listener adds listeners while being told. Expired entries are
  // skipped here but stay in listeners_.
  auto listeners = listeners_;
  for (const auto& each : listeners) {
    if (auto listener = each.lock()) listener->didUpdateDeviceList();
  }
}

}  // namespace platform
