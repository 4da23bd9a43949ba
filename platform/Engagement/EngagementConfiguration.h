#pragma once

#include <string>

namespace platform {

// How the engagement client is set up: which account (API key), which service host, how much it logs
// and the app group it shares with the app's extensions.
struct EngagementConfiguration {
  std::string apiKey;
  std::string endpoint;
  int logLevel = 2;
  std::string pushAppGroup;
};

}  // namespace platform
