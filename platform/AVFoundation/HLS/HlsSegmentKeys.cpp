#include "platform/AVFoundation/HLS/HlsSegmentKeys.h"

namespace platform {

HlsSegmentKeys::HlsSegmentKeys(std::vector<HlsKey> keys) {
  if (!keys.empty()) keys_ = std::make_shared<const std::vector<HlsKey>>(std::move(keys));
}

bool HlsSegmentKeys::operator==(const HlsSegmentKeys& other) const {
  return keys_ == other.keys_ || list() == other.list();
}

const std::vector<HlsKey>& HlsSegmentKeys::list() const {
  // Never destroyed: pool threads may still read playlists while the process exits.
  static const auto* kNone = new std::vector<HlsKey>;
  return keys_ ? *keys_ : *kNone;
}

}  // namespace platform
