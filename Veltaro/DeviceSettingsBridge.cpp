/*
 * Answers three promise-based script queries: fixed rating limits, three accessibility flags read
 * at call time, and the process's memory footprint taken from the kernel's task VM info. Each
 * query settles its promise once, and only the memory query can reject.
 */
#include "Veltaro/DeviceSettingsBridge.h"

#include "platform/Darwin/MachTask.h"
#include "platform/Foundation/Error.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIDevice.h"

namespace veltaro {

using namespace platform;

SCRIPT_REGISTER_MODULE(DeviceSettingsBridge);

std::vector<ScriptMethodDescriptor> DeviceSettingsBridge::scriptMethods() {
  return {
      exportScriptMethod("getRatingRestrictions::", &DeviceSettingsBridge::getRatingRestrictions),
      exportScriptMethod("getAccessibilitySettings::", &DeviceSettingsBridge::getAccessibilitySettings),
      exportScriptMethod("getMemoryFootprint::", &DeviceSettingsBridge::getMemoryFootprint),
  };
}

void DeviceSettingsBridge::getRatingRestrictions(PromiseResolver resolve, PromiseRejecter) {
  resolve(Dictionary{{"movieRating", 21}, {"tvRating", 21}});
}

void DeviceSettingsBridge::getAccessibilitySettings(PromiseResolver resolve, PromiseRejecter) {
  // Before 13.0 the video-autoplay setting is not read and is reported as on.
  bool autoplay = UIDevice::currentDevice()->isSystemVersionAtLeast("13.0") ? UIAccessibilityIsVideoAutoplayEnabled()
                                                                             : true;
  resolve(Dictionary{{"isAutoPlayPreviewEnabled", autoplay},
                     {"isClosedCaptionEnabled", UIAccessibilityIsClosedCaptioningEnabled()},
                     {"isReducedMotionEnabled", UIAccessibilityIsReduceMotionEnabled()}});
}

void DeviceSettingsBridge::getMemoryFootprint(PromiseResolver resolve, PromiseRejecter reject) {
  task_vm_info_data_t info;
  // count goes in as the buffer's capacity in fields and comes back as the number of fields the
  // kernel filled.
  mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
  kern_return_t result = MachTask::vmInfo(info, count);
  // phys_footprint is part of the struct only from revision 1 on, so a shorter reply is refused
  // just like a failed call.
  if (result != KERN_SUCCESS || count < TASK_VM_INFO_REV1_COUNT) {
    // The kernel's return code is carried in the error.
    reject("KERN_ERROR", "unable to get memory footprint", Error::make("KERN_ERROR", result));
    return;
  }
  resolve(Value(info.phys_footprint));
}

}  // namespace veltaro
