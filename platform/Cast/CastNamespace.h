/*
 * Holds the fixed namespace strings for connection, heartbeat, receiver and media messages, and
 * the endpoint ids the platform sender and receiver use as source and destination.
 */
#pragma once

namespace platform {

// The protocol's own message namespaces and endpoint ids.
struct CastNamespace {
  static constexpr const char* kConnection = "urn:x-cast:com.google.cast.tp.connection";
  static constexpr const char* kHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
  static constexpr const char* kReceiver = "urn:x-cast:com.google.cast.receiver";
  static constexpr const char* kMedia = "urn:x-cast:com.google.cast.media";

  static constexpr const char* kPlatformReceiverId = "receiver-0";
  static constexpr const char* kPlatformSenderId = "sender-0";
};

}  // namespace platform
