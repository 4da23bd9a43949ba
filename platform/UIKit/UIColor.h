/*
 * Declares UIColor, an NSObject holding four clamped colour components. Its factories return
 * shared pointers, and it converts to a CGColor.
 */
#pragma once

#include <memory>

#include "platform/CoreGraphics/CGColor.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A colour as red, green, blue and alpha components between 0 and 1.
class UIColor : public NSObject {
 public:
  // Components outside 0 to 1 are clamped, so red() may differ from the argument passed in.
  UIColor(double red, double green, double blue, double alpha);

  static std::shared_ptr<UIColor> colorWithRed(double red, double green, double blue, double alpha);
  static std::shared_ptr<UIColor> colorWithWhite(double white, double alpha);
  static std::shared_ptr<UIColor> blackColor();
  static std::shared_ptr<UIColor> whiteColor();
  static std::shared_ptr<UIColor> clearColor();

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }
  // Made anew on each call from the stored components.
  CGColor cgColor() const { return CGColor::rgb(red_, green_, blue_, alpha_); }

  // Consistent with each other: colours that isEqual calls equal have equal hashes.
  bool isEqual(const NSObject& other) const override;
  size_t hash() const override;

 private:
  double red_;
  double green_;
  double blue_;
  double alpha_;
};

using UIColorPtr = std::shared_ptr<UIColor>;

}  // namespace platform
