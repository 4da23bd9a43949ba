/*
 * Forwards each text the receiver sends on this channel to the owning sender module as a script
 * event that carries the channel's namespace and the text.
 */
#include "cast_bridge/CastMessagingChannel.h"

#include "cast_bridge/RNCastSender.h"
#include "cast_bridge/RNCastSenderEvent.h"

namespace cast_bridge {

using namespace platform;

CastMessagingChannel::CastMessagingChannel(std::weak_ptr<RNCastSender> cast, std::string protocolNamespace)
    : CastChannel(std::move(protocolNamespace)), _cast(std::move(cast)) {}

void CastMessagingChannel::didReceiveTextMessage(const std::string& message) {
  // Locking fails once the module is gone, and the message is then dropped.
  auto cast = _cast.lock();
  if (!cast) return;
  cast->sendScriptEvent(RNCastSenderEvent::kCustomMessageReceived,
                        Value(Dictionary{{"namespace", protocolNamespace()}, {"message", message}}));
}

}  // namespace cast_bridge
