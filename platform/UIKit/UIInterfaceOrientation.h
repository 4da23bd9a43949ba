/*
 * Names the four interface orientations and the masks that combine them; each mask sets bit (1 <<
 * value) of its orientation, so code can test whether a mask allows an orientation by shifting 1
 * by the orientation's value, while unknown (0) has no bit of its own.
 */
#pragma once

#include <cstdint>

namespace platform {

enum class UIInterfaceOrientation : int64_t {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,
  landscapeRight = 4,
};

// A set of interface orientations: bit (1 << orientation) per member.
using UIInterfaceOrientationMask = uint64_t;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1 << 1;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1 << 3;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1 << 4;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
// All four orientations, bits 1 to 4: 2 + 4 + 8 + 16 = 30.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape |
    UIInterfaceOrientationMaskPortraitUpsideDown;
// Every orientation but upside down: 2 + 8 + 16 = 26.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;

}  // namespace platform
