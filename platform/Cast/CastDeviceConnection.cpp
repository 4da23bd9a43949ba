/*
 * Runs one sender-to-receiver connection. open connects the TLS socket on a global queue and hops
 * back to the main queue. There, opened starts the socket's reader, opens the platform virtual
 * connection and schedules the heartbeat. Messages and losses reported by the socket go through
 * asyncOnMainIfAlive with weak references and are checked against the current socket, so events
 * from a dropped socket are ignored. lost and close share the teardown, but only lost calls
 * onClosed.
 */
#include "platform/Cast/CastDeviceConnection.h"

#include "platform/Cast/CastError.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastTlsSocket.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"

namespace platform {

// Destruction stops the timer and the socket without sending CLOSE messages or calling onClosed.
CastDeviceConnection::~CastDeviceConnection() {
  if (heartbeat_) heartbeat_->invalidate();
  if (socket_) socket_->close();
}

void CastDeviceConnection::open(OpenedHandler opened, MessageHandler onMessage, ClosedHandler onClosed) {
  onOpened_ = std::move(opened);
  onMessage_ = std::move(onMessage);
  onClosed_ = std::move(onClosed);
  std::weak_ptr<CastDeviceConnection> weak = weak_from_this();
  DispatchQueue::global(QoSClass::userInitiated)->async([weak, receiver = receiver_] {
    auto socket =
        CastTlsSocket::connect(receiver.address, receiver.port, receiver.certificateFingerprint, kConnectTimeout);
    DispatchQueue::main()->async([weak, socket] {
      auto self = weak.lock();
      // A connection released while it was still connecting must not keep the new socket open, so
      // the socket is closed here.
      if (!self) {
        if (socket) (*socket)->close();
        return;
      }
      self->opened(socket);
    });
  });
}

void CastDeviceConnection::opened(const Result<std::shared_ptr<CastTlsSocket>>& connected) {
  // The open handler is moved out so it can run at most once.
  auto completion = std::move(onOpened_);
  if (!connected) {
    if (completion) completion(connected.error());
    return;
  }
  const auto& socket = *connected;
  socket_ = socket;
  std::weak_ptr<CastDeviceConnection> weak = weak_from_this();
  std::weak_ptr<CastTlsSocket> weakSocket = socket;
  socket->start(
      [weak, weakSocket](CastWireMessage message) {
        asyncOnMainIfAlive(weak, [weakSocket, message = std::move(message)](CastDeviceConnection& self) {
          if (auto socket = weakSocket.lock()) self.received(socket, message);
        });
      },
      [weak, weakSocket](ErrorPtr reason) {
        asyncOnMainIfAlive(weak, [weakSocket, reason](CastDeviceConnection& self) {
          if (auto socket = weakSocket.lock()) self.lost(socket, reason);
        });
      });
  // Starts the silence clock at connection time, so the first beat is not measured against the
  // initial zero.
  lastHeard_ = Clock::shared()->now();
  connectTo(CastNamespace::kPlatformReceiverId);
  heartbeat_ = Timer::scheduledTimer(kHeartbeatInterval, true, [weak](Timer&) {
    if (auto self = weak.lock()) self->beat();
  });
  if (completion) completion(nullptr);
}

void CastDeviceConnection::received(const std::shared_ptr<CastTlsSocket>& socket, const CastWireMessage& message) {
  if (socket != socket_) return;
  lastHeard_ = Clock::shared()->now();
  if (message.namespaceName == CastNamespace::kHeartbeat) {
    auto payload = jsonPayload(message);
    const Value* type = payload ? payload->find("type") : nullptr;
    // Only PING gets a PONG, sent back to the endpoint that pinged. Any heartbeat, even a
    // malformed one, has already refreshed lastHeard_ and is never forwarded.
    if (type && type->isString() && type->asString() == "PING") {
      sendJSON(CastNamespace::kHeartbeat, message.sourceId, Dictionary{{"type", "PONG"}});
    }
    return;
  }
  if (onMessage_) onMessage_(message);
}

void CastDeviceConnection::lost(const std::shared_ptr<CastTlsSocket>& socket, ErrorPtr error) {
  if (socket != socket_) return;
  virtualConnections_.clear();  // nobody is left to tell
  close();
  // A loss reported without a reason becomes a disconnected error, so onClosed always receives an
  // error.
  if (!error) error = CastError::make(CastErrorCode::disconnected, "The connection to the receiver was closed");
  // Moving the handler out makes onClosed run at most once, however many losses are reported.
  if (auto onClosed = std::move(onClosed_)) onClosed(error);
}

void CastDeviceConnection::beat() {
  if (!socket_) return;
  // With a 5 s beat and a 10 s timeout, a receiver last heard at t=0 is still pinged at t=5 and
  // t=10, since 10 is not greater than 10. It is declared lost at the t=15 beat.
  if (Clock::shared()->now() - lastHeard_ > kHeartbeatTimeout) {
    NSLog("Cast: the receiver " + receiver_.deviceId + " stopped answering heartbeats");
    // The copy keeps the socket object alive while lost() closes it and clears socket_.
    auto socket = socket_;
    lost(socket, CastError::make(CastErrorCode::networkError, "The receiver stopped answering"));
    return;
  }
  sendJSON(CastNamespace::kHeartbeat, CastNamespace::kPlatformReceiverId, Dictionary{{"type", "PING"}});
}

void CastDeviceConnection::connectTo(const std::string& destination) {
  // Only destinations whose CONNECT was written are remembered, so close() sends CLOSE just to
  // those.
  if (sendJSON(CastNamespace::kConnection, destination, Dictionary{{"type", "CONNECT"}}).ok()) {
    virtualConnections_.push_back(destination);
  }
}

Result<void> CastDeviceConnection::sendText(const std::string& namespaceName, const std::string& destination,
                                            const std::string& text) {
  if (!socket_) return CastError::make(CastErrorCode::deviceNotConnected, "Not connected to the receiver");
  return socket_->send(CastWireMessage::text(CastNamespace::kPlatformSenderId, destination, namespaceName, text));
}

Result<void> CastDeviceConnection::sendJSON(const std::string& namespaceName, const std::string& destination,
                                            const Dictionary& payload) {
  ErrorPtr error;
  auto json = JSONSerialization::data(Value(payload), &error);
  if (!json) return error;
  return sendText(namespaceName, destination, json->toString());
}

void CastDeviceConnection::close() {
  if (heartbeat_) heartbeat_->invalidate();
  heartbeat_ = nullptr;
  // The receiver hears that this sender leaves before the socket goes; the latest connection first.
  auto destinations = std::move(virtualConnections_);
  virtualConnections_.clear();
  for (auto each = destinations.rbegin(); each != destinations.rend(); ++each) {
    sendJSON(CastNamespace::kConnection, *each, Dictionary{{"type", "CLOSE"}});
  }
  if (socket_) socket_->close();
  socket_ = nullptr;
}

std::optional<Dictionary> CastDeviceConnection::jsonPayload(const CastWireMessage& message) {
  if (message.payloadType != CastWireMessage::PayloadType::utf8) {
    NSLog("Cast: dropped a binary message on " + message.namespaceName);
    return std::nullopt;
  }
  ErrorPtr error;
  auto value = JSONSerialization::jsonObject(message.payload, &error);
  if (!value || !value->isDictionary()) {
    NSLog("Cast: dropped a message on " + message.namespaceName + " that is not a JSON object");
    return std::nullopt;
  }
  return value->asDictionary();
}

}  // namespace platform
