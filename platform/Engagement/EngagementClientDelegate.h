#pragma once

#include "platform/Engagement/EngagementURLContext.h"

namespace platform {

class EngagementClient;

// Answers the engagement client's questions; a question not answered keeps the client's default.
class EngagementClientDelegate {
 public:
  virtual ~EngagementClientDelegate() = default;

  // Whether the client opens a message's URL itself; false: the app takes care of it.
  virtual bool shouldOpenURL(EngagementClient& client, const EngagementURLContext& context) { return true; }
};

}  // namespace platform
