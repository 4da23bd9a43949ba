#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Foundation/Data.h"

namespace test_support {

// A 2x1 PNG: an opaque red pixel, then a half-transparent blue one.
platform::Data pngTwoByOne();
// A 2x2 green JPEG.
platform::Data jpegTwoByTwo();
// A PNG whose header claims 100000x100000 pixels and that has no pixel data.
platform::Data pngClaimingHugeSize();
// A PNG of only its signature and a valid header chunk claiming width x height RGBA pixels.
platform::Data pngHeaderClaiming(uint32_t width, uint32_t height);
// The CRC-32 a PNG chunk ends with, over its type and data.
uint32_t pngChunkCrc(const uint8_t* bytes, size_t size);
// A 2x2 GIF of two frames: all red for 0.1 s, then the bottom-right pixel turns blue for 0.25 s.
platform::Data gifTwoFrames();

}  // namespace test_support
