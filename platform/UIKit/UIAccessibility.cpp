#include "platform/UIKit/UIAccessibility.h"

#include "platform/Simulation/DeviceProfile.h"

namespace platform {

bool UIAccessibilityIsVideoAutoplayEnabled() { return DeviceProfile::current().videoAutoplayEnabled; }
bool UIAccessibilityIsClosedCaptioningEnabled() { return DeviceProfile::current().closedCaptioningEnabled; }
bool UIAccessibilityIsReduceMotionEnabled() { return DeviceProfile::current().reduceMotionEnabled; }

}  // namespace platform
