#include "platform/AVFoundation/HLS/HlsSegmentKeys.h"

namespace platform {

HlsSegmentKeys::HlsSegmentKeys(std::vector<HlsKey> keys) {
  if (!keys.empty()) keys_ = std::make_shared<const std::vector<HlsKey>>(std::move(keys));
}

bool HlsSegmentKeys::operator==(const HlsSegmentKeys& other) const {
  return keys_ == other.keys_ || list() == other.list();
}

const std::vector<HlsKey>& HlsSegmentKeys::list() const {
  static const std::vector<HlsKey> kNone;
  return keys_ ? *keys_ : kNone;
}

}  // namespace platform
