#pragma once

namespace platform {

// Simulation: the user changes an accessibility setting; the device profile in effect takes the new
// value and the setting's change notification is posted on the calling thread when it changed.
class AccessibilitySettings {
 public:
  static void setVideoAutoplayEnabled(bool enabled);
  static void setClosedCaptioningEnabled(bool enabled);
  static void setReduceMotionEnabled(bool enabled);
};

}  // namespace platform
