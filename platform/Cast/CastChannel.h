#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

class CastSession;

// A channel bound to one message namespace on the session it is added to: it sends text messages
// to the receiver application and is told of each text message received. Main thread only.
class CastChannel : public std::enable_shared_from_this<CastChannel> {
 public:
  explicit CastChannel(std::string protocolNamespace) : protocolNamespace_(std::move(protocolNamespace)) {}
  virtual ~CastChannel() = default;

  const std::string& protocolNamespace() const { return protocolNamespace_; }
  // Whether a connected session carries the channel.
  bool isConnected() const;

  // Sends text to the receiver application at once; false with an error when the channel is on no
  // connected session or the write fails.
  bool sendTextMessage(const std::string& message, ErrorPtr* error = nullptr);
  // A text message arrived from the receiver application.
  virtual void didReceiveTextMessage(const std::string& message) {}

 private:
  friend class CastSession;
  std::weak_ptr<CastSession> session_;
  const std::string protocolNamespace_;
};

}  // namespace platform
