#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class UIView;

// How assistive technologies present a container's elements.
enum class UIAccessibilityContainerType : int64_t {
  none = 0,
  dataTable = 1,
  list = 2,
  landmark = 3,
  semanticGroup = 4,  // from system version 13 on
};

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


// Simulation: the views an assistive technology reads under root, in reading order. A view that
// lists its accessibility elements is read as that list, in that order; a view without subviews is
// one element; the elements of other views are read by position on screen (top to bottom, then left
// to right), except that a view grouping its children keeps them together, in their own position order.
// Hidden views are skipped. Main thread.
std::vector<std::shared_ptr<UIView>> UIAccessibilityElementsInReadingOrder(const std::shared_ptr<UIView>& root);

}  // namespace platform
