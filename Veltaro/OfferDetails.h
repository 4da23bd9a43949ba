#pragma once

#include <string>

#include "platform/Foundation/UUID.h"

namespace veltaro {

// A promotional offer for a purchase, as the script layer's server signed it.
struct OfferDetails {
  std::string offerIdentifier;
  std::string keyIdentifer;  // (sic) the discount's key identifier
  platform::UUID nonce;
  std::string signature;
  double timestamp = 0;  // milliseconds since 1970
};

}  // namespace veltaro
