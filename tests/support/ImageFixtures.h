#pragma once

#include "platform/Foundation/Data.h"

namespace test_support {

// A 2x1 PNG: an opaque red pixel, then a half-transparent blue one.
platform::Data pngTwoByOne();
// A 2x2 green JPEG.
platform::Data jpegTwoByTwo();
// A PNG whose header claims 100000x100000 pixels and that has no pixel data.
platform::Data pngClaimingHugeSize();
// A 2x2 GIF of two frames: all red for 0.1 s, then the bottom-right pixel turns blue for 0.25 s.
platform::Data gifTwoFrames();

}  // namespace test_support
