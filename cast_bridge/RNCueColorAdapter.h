#pragma once

#include <optional>
#include <string>

#include "platform/CoreGraphics/CGColor.h"

namespace cast_bridge {

// The caption colour name of an RGB or grey colour whose components are each clearly high (over
// 0.8) or low (under 0.2); none for anything else.
class RNCueColorAdapter {
 public:
  static std::optional<std::string> convert(const platform::CGColor* color);
};

}  // namespace cast_bridge
