#pragma once

#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// The device's display; its size comes from the device profile in effect.
class UIScreen : public NSObject {
 public:
  static std::shared_ptr<UIScreen> mainScreen();

  // The screen in points, at origin zero.
  CGRect bounds() const;
  // Pixels per point.
  double scale() const;
};

}  // namespace platform
