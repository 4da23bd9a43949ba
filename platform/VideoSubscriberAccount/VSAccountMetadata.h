#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Date.h"

namespace platform {

// The answer to an account metadata request; each part only when asked for and known.
struct VSAccountMetadata {
  std::optional<std::string> accountProviderIdentifier;
  std::optional<Date> authenticationExpirationDate;
  // The provider's SAML response to the attribute query, as XML text.
  std::optional<std::string> SAMLAttributeQueryResponse;
};

}  // namespace platform
