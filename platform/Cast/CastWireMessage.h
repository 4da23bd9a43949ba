#pragma once

#include <string>

namespace platform {

// One message of the cast wire protocol, as the codec reads and writes it.
struct CastWireMessage {
  enum class PayloadType { utf8, binary };

  std::string sourceId;
  std::string destinationId;
  std::string namespaceName;
  PayloadType payloadType = PayloadType::utf8;
  std::string payload;  // UTF-8 text, or the bytes of a binary payload

  static CastWireMessage text(std::string sourceId, std::string destinationId, std::string namespaceName,
                              std::string payload) {
    return {std::move(sourceId), std::move(destinationId), std::move(namespaceName), PayloadType::utf8,
            std::move(payload)};
  }

  bool operator==(const CastWireMessage&) const = default;
};

}  // namespace platform
