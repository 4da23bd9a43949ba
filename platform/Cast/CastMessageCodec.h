#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Cast/CastWireMessage.h"
#include "platform/Foundation/Result.h"

namespace platform {

// Turns wire messages into frames (a 4-byte big-endian length, then the serialised envelope) and
// envelopes back into messages.
class CastMessageCodec {
 public:
  // The largest envelope either side sends or accepts.
  static constexpr size_t kMaximumMessageLength = 64 * 1024;
  static constexpr size_t kLengthPrefixSize = 4;

  // The frame of message; none when its envelope would exceed kMaximumMessageLength.
  static std::optional<std::string> encodeFrame(const CastWireMessage& message);
  // The message of one envelope (the bytes after the length), or why it is refused: not an
  // envelope, an unknown protocol version, a payload missing or of the wrong kind, text that is
  // not UTF-8.
  static Result<CastWireMessage, std::string> decodeMessage(std::string_view envelope);
};

}  // namespace platform
