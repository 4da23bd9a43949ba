/*
 * Builds configurations: the default one keeps the member defaults (60 s per request, 7 × 24 × 60
 * × 60 = 604800 s per resource), and a background one differs only in its identifier.
 */
#include "platform/Foundation/URLSessionConfiguration.h"

namespace platform {

std::shared_ptr<URLSessionConfiguration> URLSessionConfiguration::defaultSessionConfiguration() {
  return std::make_shared<URLSessionConfiguration>();
}

std::shared_ptr<URLSessionConfiguration> URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(
    std::string identifier) {
  auto configuration = std::make_shared<URLSessionConfiguration>();
  // The identifier is the only field set here; every other field keeps its default.
  configuration->identifier_ = std::move(identifier);
  return configuration;
}

}  // namespace platform
