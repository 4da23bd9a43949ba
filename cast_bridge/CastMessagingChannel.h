#pragma once

#include <memory>
#include <string>

#include "platform/Cast/CastChannel.h"

namespace cast_bridge {

class RNCastSender;

// The custom message channel: each text the receiver application sends on it becomes
// "CUSTOM_MESSAGE_RECEIVED" of the module that made it.
class CastMessagingChannel : public platform::CastChannel {
 public:
  // The module is held weakly: it holds the channel, and a strong reference back would keep both
  // alive after the host let the module go.
  CastMessagingChannel(std::weak_ptr<RNCastSender> cast, std::string protocolNamespace);

  void didReceiveTextMessage(const std::string& message) override;

 private:
  const std::weak_ptr<RNCastSender> _cast;
};

}  // namespace cast_bridge
