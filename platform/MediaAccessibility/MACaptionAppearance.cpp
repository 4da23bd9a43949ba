/*
 * Answers caption-appearance queries from the device profile's user settings, falling back to
 * fixed system defaults. For every query, the user domain uses the profile's value when one is
 * set. For any other domain, or an unset value, the default is returned and the behaviour is
 * reported as use-content-if-available. Colours are returned as newly made shared CGColor objects.
 */
#include "platform/MediaAccessibility/MACaptionAppearance.h"

#include <optional>

#include "platform/Device/DeviceProfile.h"

namespace platform {
namespace {

using Appearance = DeviceProfile::CaptionAppearance;

// The system's own caption look: white text on black, no window, no edge, normal size.
const Appearance& systemDefaults() {
  // Built once on the first call and never freed, so the reference stays valid until the process
  // exits.
  static const auto* defaults = new Appearance{
      CGColor::rgb(1, 1, 1), CGColor::rgb(0, 0, 0), CGColor::rgb(0, 0, 0), 1.0, 1.0, 0.0,
      kMACaptionAppearanceTextEdgeStyleNone, 1.0};
  return *defaults;
}

// The value in domain, and whether the user set it.
template <typename T>
T read(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior, std::optional<T> Appearance::*field) {
  std::optional<T> userValue;
  // Only the user domain reads the profile; other domains always get the defaults.
  if (domain == kMACaptionAppearanceDomainUser) userValue = DeviceProfile::current().captionAppearance.*field;
  // behavior may be null, and then nothing is written.
  if (behavior) {
    *behavior = userValue ? kMACaptionAppearanceBehaviorUseValue : kMACaptionAppearanceBehaviorUseContentIfAvailable;
  }
  // The defaults are read through the same optional field, so each such field has a value in
  // systemDefaults().
  return userValue ? *userValue : *(systemDefaults().*field);
}

CGColorRef copyColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior,
                     std::optional<CGColor> Appearance::*field) {
  // Each call makes a new colour object; the caller gets its own reference.
  return std::make_shared<const CGColor>(read(domain, behavior, field));
}

}  // namespace

CGColorRef MACaptionAppearanceCopyForegroundColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return copyColor(domain, behavior, &Appearance::foregroundColor);
}

CGColorRef MACaptionAppearanceCopyBackgroundColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return copyColor(domain, behavior, &Appearance::backgroundColor);
}

CGColorRef MACaptionAppearanceCopyWindowColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return copyColor(domain, behavior, &Appearance::windowColor);
}

double MACaptionAppearanceGetForegroundOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return read(domain, behavior, &Appearance::foregroundOpacity);
}

double MACaptionAppearanceGetBackgroundOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return read(domain, behavior, &Appearance::backgroundOpacity);
}

double MACaptionAppearanceGetWindowOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior) {
  return read(domain, behavior, &Appearance::windowOpacity);
}

MACaptionAppearanceTextEdgeStyle MACaptionAppearanceGetTextEdgeStyle(MACaptionAppearanceDomain domain,
                                                                     MACaptionAppearanceBehavior* behavior) {
  // The stored style is cast to the enumeration the caller expects.
  return static_cast<MACaptionAppearanceTextEdgeStyle>(read(domain, behavior, &Appearance::textEdgeStyle));
}

double MACaptionAppearanceGetRelativeCharacterSize(MACaptionAppearanceDomain domain,
                                                   MACaptionAppearanceBehavior* behavior) {
  return read(domain, behavior, &Appearance::relativeCharacterSize);
}

}  // namespace platform
