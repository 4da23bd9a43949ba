#pragma once

namespace platform {

// Posted on the default notification centre when the user changes the setting.
inline constexpr char UIAccessibilityVideoAutoplayStatusDidChangeNotification[] =
    "UIAccessibilityVideoAutoplayStatusDidChangeNotification";
inline constexpr char UIAccessibilityClosedCaptioningStatusDidChangeNotification[] =
    "UIAccessibilityClosedCaptioningStatusDidChangeNotification";
inline constexpr char UIAccessibilityReduceMotionStatusDidChangeNotification[] =
    "UIAccessibilityReduceMotionStatusDidChangeNotification";

// The user's accessibility settings, from the device profile in effect. Safe from any thread.
bool UIAccessibilityIsVideoAutoplayEnabled();
bool UIAccessibilityIsClosedCaptioningEnabled();
bool UIAccessibilityIsReduceMotionEnabled();

}  // namespace platform
