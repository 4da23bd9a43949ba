#pragma once

#include "platform/CoreMedia/CMTime.h"

namespace platform {

// A span of media time: from start, for duration.
struct CMTimeRange {
  CMTime start = CMTime::zero();
  CMTime duration = CMTime::zero();

  bool operator==(const CMTimeRange&) const = default;
};

inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return {start, duration}; }

}  // namespace platform
