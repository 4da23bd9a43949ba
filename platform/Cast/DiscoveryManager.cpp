#include "platform/Cast/DiscoveryManager.h"

#include <condition_variable>
#include <mutex>

#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastReceiverDirectory.h"
#include "platform/Cast/CastTlsSocket.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/NotificationCenter.h"

namespace platform {
namespace {

// Whether the receiver takes a connection and answers a heartbeat in time. Blocks the caller.
bool answers(const DeviceProfile::CastReceiver& receiver) {
  auto socket = CastTlsSocket::connect(receiver.address, receiver.port, receiver.certificateFingerprint,
                                       DiscoveryManager::kProbeTimeout, nullptr);
  if (!socket) return false;
  struct Answer {
    std::mutex mutex;  // guards heard
    std::condition_variable changed;
    bool heard = false;
  };
  auto answer = std::make_shared<Answer>();
  socket->start(
      [answer](CastWireMessage message) {
        if (message.namespaceName != CastNamespace::kHeartbeat) return;
        std::lock_guard lock(answer->mutex);
        answer->heard = true;
        answer->changed.notify_all();
      },
      [](ErrorPtr) {});
  auto send = [&](const char* space, const char* payload) {
    socket->send(CastWireMessage::text(CastNamespace::kPlatformSenderId, CastNamespace::kPlatformReceiverId, space, payload));
  };
  send(CastNamespace::kConnection, R"({"type":"CONNECT"})");
  send(CastNamespace::kHeartbeat, R"({"type":"PING"})");
  bool heard;
  {
    std::unique_lock lock(answer->mutex);
    heard = answer->changed.wait_for(lock, DiscoveryManager::kProbeTimeout, [&] { return answer->heard; });
  }
  send(CastNamespace::kConnection, R"({"type":"CLOSE"})");
  socket->close();
  return heard;
}

// The receivers to try: the profile's, then those announced here, each id once.
std::vector<DeviceProfile::CastReceiver> candidates() {
  auto receivers = DeviceProfile::current().castReceivers;
  for (auto& announced : CastReceiverDirectory::receivers()) {
    std::erase_if(receivers, [&](const auto& each) { return each.deviceId == announced.deviceId; });
    receivers.push_back(std::move(announced));
  }
  return receivers;
}

}  // namespace

DiscoveryManager::~DiscoveryManager() {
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
  if (active_) return;
  active_ = true;
  std::weak_ptr<DiscoveryManager> weak = weak_from_this();
  timer_ = Timer::scheduledTimer(kProbeInterval, true, [weak](Timer&) {
    if (auto self = weak.lock()) self->probe();
  });
  directoryObserver_ = NotificationCenter::defaultCenter()->addObserver(
      kCastReceiverDirectoryDidChangeNotification, nullptr, nullptr,
      [weak](const Notification&) { asyncOnMainIfAlive(weak, [](DiscoveryManager& self) { self.probe(); }); });
  probe();
}

void DiscoveryManager::probe() {
  if (!active_) return;
  uint64_t round = ++latestRound_;
  auto receivers = candidates();
  struct Round {
    std::mutex mutex;  // guards answered and remaining
    std::vector<bool> answered;
    size_t remaining;
  };
  auto state = std::make_shared<Round>();
  state->answered.assign(receivers.size(), false);
  state->remaining = receivers.size();
  std::weak_ptr<DiscoveryManager> weak = weak_from_this();
  if (receivers.empty()) {
    apply(round, {});
    return;
  }
  for (size_t index = 0; index < receivers.size(); ++index) {
    DispatchQueue::global(QoSClass::utility)->async([weak, state, receivers, index, round] {
      bool heard = answers(receivers[index]);
      bool last;
      {
        std::lock_guard lock(state->mutex);
        state->answered[index] = heard;
        last = --state->remaining == 0;
      }
      if (!last) return;
      std::vector<DeviceProfile::CastReceiver> found;
      for (size_t i = 0; i < receivers.size(); ++i) {
        if (state->answered[i]) found.push_back(receivers[i]);
      }
      asyncOnMainIfAlive(weak, [round, found = std::move(found)](DiscoveryManager& self) { self.apply(round, found); });
    });
  }
}

void DiscoveryManager::apply(uint64_t round, std::vector<DeviceProfile::CastReceiver> answered) {
  // A later round knows better.
  if (round != latestRound_) return;
  bool same = answered.size() == devices_.size();
  for (size_t i = 0; same && i < answered.size(); ++i) same = devices_[i]->receiver() == answered[i];
  if (same) return;
  std::vector<CastDevicePtr> devices;
  for (auto& receiver : answered) {
    // A device that stays keeps its identity.
    auto kept = deviceWithUniqueID(receiver.deviceId);
    devices.push_back(kept && kept->receiver() == receiver ? kept : std::make_shared<CastDevice>(std::move(receiver)));
  }
  devices_ = std::move(devices);
  if (listObserver_) listObserver_();
  auto listeners = listeners_;
  for (const auto& each : listeners) {
    if (auto listener = each.lock()) listener->didUpdateDeviceList();
  }
}

}  // namespace platform
