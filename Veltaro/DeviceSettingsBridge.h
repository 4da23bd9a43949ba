#pragma once

#include <string>
#include <vector>

#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace veltaro {

// Answers the script layer's questions about the device; seen by the script as "DeviceSettings".
class DeviceSettingsBridge : public platform::ScriptModule {
 public:
  static std::string scriptModuleName() { return "DeviceSettings"; }
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // Always {"movieRating": 21, "tvRating": 21}: the system's content-rating settings are not read.
  void getRatingRestrictions(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // The three accessibility settings, read now.
  void getAccessibilitySettings(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // The process's physical memory footprint in bytes, or "KERN_ERROR" when the kernel cannot tell.
  void getMemoryFootprint(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
};

}  // namespace veltaro
