/*
 * Checks HlsCodec::fromCodecString. It maps an RFC 6381 codec string from a CODECS attribute to a
 * media type and a four-character subtype, and returns empty for anything it does not recognise.
 */
#include "platform/AVFoundation/HLS/HlsCodec.h"

#include <gtest/gtest.h>

using platform::CMMediaType;
using platform::fourCharCode;
using platform::FourCharCode;
using platform::HlsCodec;
using platform::kCMMediaType_Audio;
using platform::kCMMediaType_Video;

TEST(HlsCodecTest, MapsCodecStringsToMediaSubtypes) {
  const struct {
    const char* codec;
    CMMediaType mediaType;
    FourCharCode subtype;
  } known[] = {
      {"avc1.64001f", kCMMediaType_Video, fourCharCode("avc1")},
      {"avc3.4d401e", kCMMediaType_Video, fourCharCode("avc1")},
      {"hvc1.2.4.L120.B0", kCMMediaType_Video, fourCharCode("hvc1")},
      {"hev1.1.6.L93.B0", kCMMediaType_Video, fourCharCode("hvc1")},
      {"mp4a.40.2", kCMMediaType_Audio, fourCharCode("mp4a")},
      {"ac-3", kCMMediaType_Audio, fourCharCode("ac-3")},
      {"ec-3", kCMMediaType_Audio, fourCharCode("ec-3")},
  };
  for (const auto& entry : known) {
    EXPECT_EQ(HlsCodec::fromCodecString(entry.codec), (HlsCodec{entry.mediaType, entry.subtype})) << entry.codec;
  }
  // "avc" and "avc10.1" show the prefix must match exactly. "AVC1.64001f" shows matching is
  // case-sensitive. VP9 and WebVTT strings are not mapped.
  for (const char* codec : {"", "avc", "avc10.1", "vp09.00.10.08", "wvtt", "AVC1.64001f"}) {
    EXPECT_FALSE(HlsCodec::fromCodecString(codec)) << codec;
  }
}
