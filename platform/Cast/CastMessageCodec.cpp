/*
 * Converts between CastWireMessage and the protobuf CastMessage envelope, framing each envelope
 * with a 4-byte big-endian length. Both directions cap envelopes at kMaximumMessageLength.
 */
#include "platform/Cast/CastMessageCodec.h"

#include "CastMessage.pb.h"
#include "platform/Foundation/Utf16Text.h"

namespace platform {
namespace {

using cast_wire::CastMessage;

}  // namespace

std::optional<std::string> CastMessageCodec::encodeFrame(const CastWireMessage& message) {
  CastMessage envelope;
  envelope.set_protocol_version(CastMessage::CASTV2_1_0);
  envelope.set_source_id(message.sourceId);
  envelope.set_destination_id(message.destinationId);
  envelope.set_namespace_(message.namespaceName);
  // Text goes in the UTF-8 field and any other payload goes in the binary field, with the payload
  // type set to match.
  if (message.payloadType == CastWireMessage::PayloadType::utf8) {
    envelope.set_payload_type(CastMessage::STRING);
    envelope.set_payload_utf8(message.payload);
  } else {
    envelope.set_payload_type(CastMessage::BINARY);
    envelope.set_payload_binary(message.payload);
  }
  size_t length = envelope.ByteSizeLong();
  // The size is known before serialising, so an oversize message is refused without being built
  // and the prefix can be written first.
  if (length > kMaximumMessageLength) return std::nullopt;
  std::string frame(kLengthPrefixSize + length, '\0');
  // For example, a 300-byte envelope gets the prefix 00 00 01 2C.
  frame[0] = static_cast<char>((length >> 24) & 0xFF);
  frame[1] = static_cast<char>((length >> 16) & 0xFF);
  frame[2] = static_cast<char>((length >> 8) & 0xFF);
  frame[3] = static_cast<char>(length & 0xFF);
  envelope.SerializeToArray(frame.data() + kLengthPrefixSize, static_cast<int>(length));
  return frame;
}

Result<CastWireMessage, std::string> CastMessageCodec::decodeMessage(std::string_view bytes) {
  CastMessage envelope;
  // The size check comes first, which also keeps the int cast of the size in range. IsInitialized
  // then rejects envelopes missing required fields that the partial parse let through.
  if (bytes.size() > kMaximumMessageLength || !envelope.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
      !envelope.IsInitialized()) {
    return std::string("not a cast message envelope");
  }
  if (envelope.protocol_version() != CastMessage::CASTV2_1_0) return std::string("unknown protocol version");
  CastWireMessage message;
  message.sourceId = envelope.source_id();
  message.destinationId = envelope.destination_id();
  message.namespaceName = envelope.namespace_();
  // Any payload type other than STRING is read as binary.
  if (envelope.payload_type() == CastMessage::STRING) {
    if (!envelope.has_payload_utf8()) return std::string("text payload missing");
    if (!isUtf8(envelope.payload_utf8())) return std::string("text payload is not UTF-8");
    message.payload = envelope.payload_utf8();
  } else {
    if (!envelope.has_payload_binary()) return std::string("binary payload missing");
    message.payloadType = CastWireMessage::PayloadType::binary;
    message.payload = envelope.payload_binary();
  }
  return message;
}

}  // namespace platform
