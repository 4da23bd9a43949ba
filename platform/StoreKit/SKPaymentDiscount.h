#pragma once

#include <string>

#include "platform/Foundation/UUID.h"

namespace platform {

// A promotional offer applied to a payment, signed by the developer's server.
struct SKPaymentDiscount {
  std::string identifier;     // the offer's identifier
  std::string keyIdentifier;  // the key the signature was made with
  UUID nonce;                 // used once
  std::string signature;      // base64 of the signature
  double timestamp = 0;       // milliseconds since 1970 when it was signed

  bool operator==(const SKPaymentDiscount&) const = default;
};

}  // namespace platform
