#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cast/CastWireMessage.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/Device/DeviceProfile.h"

namespace platform {

class CastTlsSocket;

// A sender's connection to one receiver: the TLS socket, the virtual connections opened on it and
// the heartbeat that notices a dead peer. Used on the main thread; what arrives is delivered there.
class CastDeviceConnection : public std::enable_shared_from_this<CastDeviceConnection> {
 public:
  using OpenedHandler = std::function<void(ErrorPtr)>;
  using MessageHandler = std::function<void(const CastWireMessage&)>;
  using ClosedHandler = std::function<void(ErrorPtr)>;

  static constexpr std::chrono::seconds kHeartbeatInterval{5};
  // Nothing heard from the receiver for this long means it is gone.
  static constexpr std::chrono::seconds kHeartbeatTimeout{10};
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};

  explicit CastDeviceConnection(DeviceProfile::CastReceiver receiver) : receiver_(std::move(receiver)) {}
  ~CastDeviceConnection();

  // Connects off the main thread; opened then runs with none or the failure. Once open, every
  // message but heartbeats goes to onMessage, and onClosed runs once if the connection is lost.
  void open(OpenedHandler opened, MessageHandler onMessage, ClosedHandler onClosed);
  // Opens the virtual connection from this sender to destination; close() closes it again.
  void connectTo(const std::string& destination);
  // Sends a text message; fails when not connected or when the socket refuses it.
  Result<void> sendText(const std::string& namespaceName, const std::string& destination, const std::string& text);
  Result<void> sendJSON(const std::string& namespaceName, const std::string& destination, const Dictionary& payload);
  // Closes each virtual connection it opened, then the connection; onClosed is not called.
  void close();
  bool isOpen() const { return socket_ != nullptr; }

  // The JSON dictionary of a text payload, or none (logged) when the payload is not a JSON object.
  static std::optional<Dictionary> jsonPayload(const CastWireMessage& message);

 private:
  void opened(const Result<std::shared_ptr<CastTlsSocket>>& connected);
  void received(const std::shared_ptr<CastTlsSocket>& socket, const CastWireMessage& message);
  void lost(const std::shared_ptr<CastTlsSocket>& socket, ErrorPtr error);
  void beat();

  const DeviceProfile::CastReceiver receiver_;
  // Main thread only, like everything below.
  std::shared_ptr<CastTlsSocket> socket_;
  OpenedHandler onOpened_;
  MessageHandler onMessage_;
  ClosedHandler onClosed_;
  std::vector<std::string> virtualConnections_;  // destinations connected to, in order
  std::shared_ptr<Timer> heartbeat_;
  Clock::Duration lastHeard_{0};
};

}  // namespace platform
