#pragma once

#include <functional>

#include "platform/Device/DeviceProfile.h"

namespace test_support {

// Installs a device profile (the defaults, changed by change) for its lifetime, then puts the
// previous one back.
class DeviceProfileScope {
 public:
  explicit DeviceProfileScope(const std::function<void(platform::DeviceProfile&)>& change = nullptr);
  ~DeviceProfileScope();
  DeviceProfileScope(const DeviceProfileScope&) = delete;
  DeviceProfileScope& operator=(const DeviceProfileScope&) = delete;

 private:
  platform::DeviceProfile previous_;
};

}  // namespace test_support
