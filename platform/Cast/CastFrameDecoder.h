#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Cast/CastWireMessage.h"

namespace platform {

// Cuts a byte stream into frames and decodes each. A malformed envelope is logged and dropped (its
// length still says where the next frame starts); a length over the limit leaves no way to find the
// next frame, so the stream fails and everything after it is ignored.
class CastFrameDecoder {
 public:
  using MessageHandler = std::function<void(CastWireMessage)>;

  // Consumes bytes, calling onMessage for each well-formed message in order; answers false once
  // the stream has failed.
  bool append(std::string_view bytes, const MessageHandler& onMessage);
  bool failed() const { return failed_; }
  // Bytes held for a frame not yet complete.
  size_t bufferedSize() const { return buffer_.size() - consumed_; }

 private:
  std::string buffer_;
  size_t consumed_ = 0;
  bool failed_ = false;
};

}  // namespace platform
