/*
 * Implements UIColor. Every component is clamped into 0 to 1 at construction, and all factories
 * and named colours go through that constructor. Equality and hashing both work on the four
 * stored, clamped components.
 */
#include "platform/UIKit/UIColor.h"

#include <algorithm>
#include <functional>

namespace platform {
namespace {

// For example, 1.2 becomes 1 and -0.5 becomes 0.
double clamped(double component) { return std::clamp(component, 0.0, 1.0); }

}  // namespace

UIColor::UIColor(double red, double green, double blue, double alpha)
    : red_(clamped(red)), green_(clamped(green)), blue_(clamped(blue)), alpha_(clamped(alpha)) {}

std::shared_ptr<UIColor> UIColor::colorWithRed(double red, double green, double blue, double alpha) {
  return std::make_shared<UIColor>(red, green, blue, alpha);
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(double white, double alpha) {
  return std::make_shared<UIColor>(white, white, white, alpha);
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }

// Components compare exactly. Because they are stored clamped, colours made with red 1.5 and red
// 1.0 are equal. An object that is not a UIColor is never equal.
bool UIColor::isEqual(const NSObject& other) const {
  auto* color = dynamic_cast<const UIColor*>(&other);
  return color && color->red_ == red_ && color->green_ == green_ && color->blue_ == blue_ &&
         color->alpha_ == alpha_;
}

size_t UIColor::hash() const {
  std::hash<double> hashOf;
  // The different shifts make the hash depend on which component holds a value, not only on the
  // set of values.
  return hashOf(red_) ^ (hashOf(green_) << 1) ^ (hashOf(blue_) << 2) ^ (hashOf(alpha_) << 3);
}

}  // namespace platform
