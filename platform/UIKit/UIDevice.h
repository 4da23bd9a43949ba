#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"

namespace platform {

enum class UIDeviceOrientation : int64_t {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,
  landscapeRight = 4,
  faceUp = 5,
  faceDown = 6,
};

// The device the app runs on; its facts come from the device profile in effect.
class UIDevice : public NSObject {
 public:
  static std::shared_ptr<UIDevice> currentDevice();

  std::string model() const;
  std::string systemName() const;
  std::string systemVersion() const;
  // Whether the system version is version or later, compared number by number ("13.4" < "13.10").
  bool isSystemVersionAtLeast(std::string_view version) const;
  // Below zero, zero or above zero as dotted version a is before, equal to or after b; missing
  // numbers count as zero and a part that is not a number as zero.
  static int compareVersions(std::string_view a, std::string_view b);

  // How the device is held; the user (or a test) turns it with setOrientation, and the interface
  // follows on the main queue where it is allowed to.
  UIDeviceOrientation orientation() const { return orientation_.load(); }
  void setOrientation(UIDeviceOrientation orientation);
  // Key-value setting as the platform allows it: "orientation" with an integer turns the device;
  // any other key throws, as an undefined key does on the platform.
  void setValueForKey(const Value& value, const std::string& key);

 private:
  std::atomic<UIDeviceOrientation> orientation_{UIDeviceOrientation::portrait};
};

}  // namespace platform
