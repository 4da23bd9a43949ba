/*
 * Both methods reach the session only through a weak pointer, so a channel left behind by its
 * session reports itself disconnected and its sends fail with channelNotConnected.
 */
#include "platform/Cast/CastChannel.h"

#include "platform/Cast/CastError.h"
#include "platform/Cast/CastSession.h"

namespace platform {

bool CastChannel::isConnected() const {
  auto session = session_.lock();
  return session && session->state() == CastSession::State::connected;
}

bool CastChannel::sendTextMessage(const std::string& message, ErrorPtr* error) {
  auto session = session_.lock();
  auto sent =
      session ? session->sendApplicationText(protocolNamespace_, message)
              : Result<void>(CastError::make(CastErrorCode::channelNotConnected, "The channel is on no session"));
  if (!sent && error) *error = sent.error();
  return sent.ok();
}

}  // namespace platform
