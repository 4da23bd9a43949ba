/*
 * Holds the one process-wide observer, made on the first call and never freed.
 */
#include "Veltaro/DeviceSettingsObserver.h"

namespace veltaro {

std::shared_ptr<DeviceSettingsObserver> DeviceSettingsObserver::shared() {
  static auto* observer = new std::shared_ptr<DeviceSettingsObserver>(std::make_shared<DeviceSettingsObserver>());
  return *observer;
}

}  // namespace veltaro
