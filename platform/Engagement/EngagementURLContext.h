#pragma once

#include "platform/Foundation/URL.h"

namespace platform {

// A URL that a message asks to open, with how the message would open it.
struct EngagementURLContext {
  URL url;
  bool useWebView = false;
  bool isUniversalLink = false;
};

}  // namespace platform
