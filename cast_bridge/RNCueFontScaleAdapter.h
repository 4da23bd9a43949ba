#pragma once

#include <string>

namespace cast_bridge {

// The caption size name of a relative character size: under 0.8 "SMALL", over 1.44 "EXTRA_LARGE",
// over 1.2 "LARGE", else (not-a-number included) "MEDIUM".
class RNCueFontScaleAdapter {
 public:
  static std::string convert(double relativeSize);
};

}  // namespace cast_bridge
