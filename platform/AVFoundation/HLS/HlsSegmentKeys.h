#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/AVFoundation/HLS/HlsKey.h"

namespace platform {

// The keys in force for a segment, one per key format, read like a constant vector. The segments
// between two key tags share one list, so a long playlist holds one copy per key change.
class HlsSegmentKeys {
 public:
  using const_iterator = std::vector<HlsKey>::const_iterator;

  HlsSegmentKeys() = default;
  explicit HlsSegmentKeys(std::vector<HlsKey> keys);

  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const HlsKey& operator[](size_t index) const { return list()[index]; }

  // The same keys, whether shared or not.
  bool operator==(const HlsSegmentKeys& other) const;

 private:
  const std::vector<HlsKey>& list() const;

  // Never changed once made, so shared by segments on any thread; null when there are no keys.
  std::shared_ptr<const std::vector<HlsKey>> keys_;
};

}  // namespace platform
