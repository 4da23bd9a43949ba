/*
 * Each setter writes one boolean field of the device profile through a member pointer. It posts
 * that field's change notification only when the value actually differed.
 */
#include "platform/UIKit/AccessibilitySettings.h"

#include "platform/Foundation/NotificationCenter.h"
#include "platform/Device/DeviceProfile.h"
#include "platform/UIKit/UIAccessibility.h"

namespace platform {
namespace {

void change(bool DeviceProfile::*setting, bool enabled, const char* notificationName) {
  bool changed = false;
  // The comparison happens inside the update, so it sees the profile being changed. The post comes
  // after update returns, and setting true twice in a row posts once.
  DeviceProfile::update([&](DeviceProfile& profile) {
    changed = profile.*setting != enabled;
    profile.*setting = enabled;
  });
  if (changed) NotificationCenter::defaultCenter()->post(notificationName, nullptr);
}

}  // namespace

void AccessibilitySettings::setVideoAutoplayEnabled(bool enabled) {
  change(&DeviceProfile::videoAutoplayEnabled, enabled, UIAccessibilityVideoAutoplayStatusDidChangeNotification);
}

void AccessibilitySettings::setClosedCaptioningEnabled(bool enabled) {
  change(&DeviceProfile::closedCaptioningEnabled, enabled,
         UIAccessibilityClosedCaptioningStatusDidChangeNotification);
}

void AccessibilitySettings::setReduceMotionEnabled(bool enabled) {
  change(&DeviceProfile::reduceMotionEnabled, enabled, UIAccessibilityReduceMotionStatusDidChangeNotification);
}

}  // namespace platform
