/*
 * Implements UIDevice as one process-wide device. Its model and system facts are read from the
 * current device profile on each call. It compares dotted versions number by number, and keeps its
 * orientation in an atomic; setting it posts an interface rotation attempt to the main queue.
 */
#include "platform/UIKit/UIDevice.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Device/DeviceProfile.h"
#include "platform/UIKit/UIViewController.h"

namespace platform {
namespace {

// Splits on dots and parses each part's leading digits; a part without them stays 0. For example,
// "13.4b.x" gives 13, 4, 0. "13." gives just 13, because the empty remainder ends the loop. An
// empty string gives no numbers.
std::vector<long> versionNumbers(std::string_view version) {
  std::vector<long> numbers;
  while (!version.empty()) {
    auto dot = version.find('.');
    auto part = version.substr(0, dot);
    long number = 0;
    std::from_chars(part.data(), part.data() + part.size(), number);
    numbers.push_back(number);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  // Created once and never freed, like the shared application.
  static auto* device = new std::shared_ptr<UIDevice>(std::make_shared<UIDevice>());
  return *device;
}

std::string UIDevice::model() const { return DeviceProfile::current().model; }
std::string UIDevice::systemName() const { return DeviceProfile::current().systemName; }
std::string UIDevice::systemVersion() const { return DeviceProfile::current().systemVersion; }

bool UIDevice::isSystemVersionAtLeast(std::string_view version) const {
  return compareVersions(systemVersion(), version) >= 0;
}

int UIDevice::compareVersions(std::string_view a, std::string_view b) {
  auto left = versionNumbers(a);
  auto right = versionNumbers(b);
  // Walks to the longer list, treating missing numbers as 0. "13" against "13.0.1" compares 13,0,0
  // with 13,0,1 and answers -1. "13.10" is after "13.4" because 10 > 4.
  for (size_t index = 0; index < std::max(left.size(), right.size()); ++index) {
    long x = index < left.size() ? left[index] : 0;
    long y = index < right.size() ? right[index] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
  orientation_.store(orientation);
  // The rotation attempt is posted to the main queue, and it is posted even when the orientation
  // did not change.
  DispatchQueue::main()->async([] { UIViewController::attemptRotationToDeviceOrientation(); });
}

void UIDevice::setValueForKey(const Value& value, const std::string& key) {
  if (key != "orientation" || !value.isInteger()) {
    throw std::invalid_argument("UIDevice: this class is not key value coding-compliant for the key " + key);
  }
  auto raw = value.asInteger();
  // Integers outside 0 to 6 become unknown: 9 or -1 both turn the device to unknown.
  if (raw < 0 || raw > static_cast<int64_t>(UIDeviceOrientation::faceDown)) raw = 0;
  setOrientation(static_cast<UIDeviceOrientation>(raw));
}

}  // namespace platform
