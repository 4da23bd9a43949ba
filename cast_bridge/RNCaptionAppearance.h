#pragma once

#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The user's caption appearance as the text cue style a receiver takes, read anew at each call.
class RNCaptionAppearance {
 public:
  static platform::Dictionary textCueStyle();
};

}  // namespace cast_bridge
