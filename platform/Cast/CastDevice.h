#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Device/DeviceProfile.h"

namespace platform {

// The kinds of receiver a device can be.
enum class CastDeviceType { generic = 0, tv = 1, speaker = 2, speakerGroup = 3 };

// A receiver on the network as discovery found it.
class CastDevice : public NSObject {
 public:
  explicit CastDevice(DeviceProfile::CastReceiver receiver) : receiver_(std::move(receiver)) {}

  const std::string& uniqueID() const { return receiver_.deviceId; }
  std::optional<std::string> friendlyName() const { return nonEmpty(receiver_.friendlyName); }
  CastDeviceType type() const { return static_cast<CastDeviceType>(receiver_.deviceType); }
  std::optional<std::string> modelName() const { return nonEmpty(receiver_.modelName); }
  std::optional<std::string> deviceVersion() const { return nonEmpty(receiver_.deviceVersion); }

  // Where it answers and the certificate it must show.
  const DeviceProfile::CastReceiver& receiver() const { return receiver_; }

 private:
  static std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  const DeviceProfile::CastReceiver receiver_;
};

using CastDevicePtr = std::shared_ptr<CastDevice>;

}  // namespace platform
