#pragma once

#include "platform/CoreGraphics/CGColor.h"

namespace platform {

// Whose caption settings to read: the system defaults, or the user's (the defaults where the user
// set nothing).
enum MACaptionAppearanceDomain { kMACaptionAppearanceDomainDefault = 0, kMACaptionAppearanceDomainUser = 1 };

// Whether a value should win over what the content asks for.
enum MACaptionAppearanceBehavior {
  kMACaptionAppearanceBehaviorUseValue = 0,
  kMACaptionAppearanceBehaviorUseContentIfAvailable = 1,
};

enum MACaptionAppearanceTextEdgeStyle {
  kMACaptionAppearanceTextEdgeStyleUndefined = 0,
  kMACaptionAppearanceTextEdgeStyleNone = 1,
  kMACaptionAppearanceTextEdgeStyleRaised = 2,
  kMACaptionAppearanceTextEdgeStyleDepressed = 3,
  kMACaptionAppearanceTextEdgeStyleUniform = 4,
  kMACaptionAppearanceTextEdgeStyleDropShadow = 5,
};

// The caption appearance of the device, read from its profile at each call. A value the user set
// is used as it is; one the user left alone lets the content decide. behavior may be null.
CGColorRef MACaptionAppearanceCopyForegroundColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
CGColorRef MACaptionAppearanceCopyBackgroundColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
CGColorRef MACaptionAppearanceCopyWindowColor(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
double MACaptionAppearanceGetForegroundOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
double MACaptionAppearanceGetBackgroundOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
double MACaptionAppearanceGetWindowOpacity(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);
MACaptionAppearanceTextEdgeStyle MACaptionAppearanceGetTextEdgeStyle(MACaptionAppearanceDomain domain,
                                                                     MACaptionAppearanceBehavior* behavior);
double MACaptionAppearanceGetRelativeCharacterSize(MACaptionAppearanceDomain domain, MACaptionAppearanceBehavior* behavior);

}  // namespace platform
