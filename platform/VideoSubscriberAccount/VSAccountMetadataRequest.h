#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What an app asks of the TV-provider account.
struct VSAccountMetadataRequest {
  std::optional<std::string> channelIdentifier;
  // Providers the app supports; empty: any.
  std::vector<std::string> supportedAccountProviderIdentifiers;
  // Providers shown first on the sign-in screen.
  std::vector<std::string> featuredAccountProviderIdentifiers;
  std::optional<std::string> verificationToken;
  bool includeAccountProviderIdentifier = false;
  bool includeAuthenticationExpirationDate = false;
  // Whether the system may show its screens (access question, sign-in) to answer.
  bool isInterruptionAllowed = false;
  // The SAML attributes asked of the provider; none asks for no attribute response.
  std::optional<std::vector<std::string>> attributeNames;
};

}  // namespace platform
