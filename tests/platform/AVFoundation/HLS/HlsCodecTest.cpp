#include "platform/AVFoundation/HLS/HlsCodec.h"

#include <gtest/gtest.h>

using platform::HlsCodec;
using platform::HlsCodecMediaType;
using platform::hlsFourCharCode;

TEST(HlsCodecTest, MapsCodecStringsToMediaSubtypes) {
  const struct {
    const char* codec;
    HlsCodecMediaType mediaType;
    uint32_t subtype;
  } known[] = {
      {"avc1.64001f", HlsCodecMediaType::kVideo, hlsFourCharCode("avc1")},
      {"avc3.4d401e", HlsCodecMediaType::kVideo, hlsFourCharCode("avc1")},
      {"hvc1.2.4.L120.B0", HlsCodecMediaType::kVideo, hlsFourCharCode("hvc1")},
      {"hev1.1.6.L93.B0", HlsCodecMediaType::kVideo, hlsFourCharCode("hvc1")},
      {"mp4a.40.2", HlsCodecMediaType::kAudio, hlsFourCharCode("mp4a")},
      {"ac-3", HlsCodecMediaType::kAudio, hlsFourCharCode("ac-3")},
      {"ec-3", HlsCodecMediaType::kAudio, hlsFourCharCode("ec-3")},
  };
  for (const auto& entry : known) {
    EXPECT_EQ(HlsCodec::fromCodecString(entry.codec), (HlsCodec{entry.mediaType, entry.subtype})) << entry.codec;
  }
  EXPECT_EQ(hlsFourCharCode("avc1"), 0x61766331u);
  for (const char* codec : {"", "avc", "avc10.1", "vp09.00.10.08", "wvtt", "AVC1.64001f"}) {
    EXPECT_FALSE(HlsCodec::fromCodecString(codec)) << codec;
  }
}
