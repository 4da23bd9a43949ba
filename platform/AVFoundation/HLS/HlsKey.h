#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// How the segments a key applies to are encrypted.
enum class HlsKeyMethod { kNone, kAes128, kSampleAes, kSampleAesCtr };

// An EXT-X-KEY or EXT-X-SESSION-KEY tag: how to decrypt segments and where the key comes from.
struct HlsKey {
  static constexpr char kIdentityKeyFormat[] = "identity";

  HlsKeyMethod method = HlsKeyMethod::kNone;
  std::string uri;                            // as written, relative to the playlist; empty for kNone
  std::string keyFormat = kIdentityKeyFormat;  // KEYFORMAT, "identity" when absent
  std::string keyFormatVersions = "1";        // KEYFORMATVERSIONS as written, "1" when absent
  std::optional<std::array<uint8_t, 16>> iv;  // IV, when given

  // The METHOD word of method, as playlists write it.
  static const char* methodName(HlsKeyMethod method);
  // The key of a key tag line; a METHOD other than NONE needs a URI, NONE allows nothing else.
  static HlsParseResult<HlsKey> fromTag(const HlsLine& line);

  bool operator==(const HlsKey&) const = default;
};

}  // namespace platform
