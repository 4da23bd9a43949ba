#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

// The search-ads attribution token of this install, which the app posts to the attribution endpoint.
// The token's issuer is simulated with the controls below. Any thread.
class AAAttribution {
 public:
  // The error domain and code of a token that cannot be made.
  static constexpr char kErrorDomain[] = "com.apple.AdServices.AAAttribution";
  static constexpr int64_t kInternalError = 3;

  // The token, or none with error set (when error is given).
  static std::optional<std::string> attributionToken(ErrorPtr* error = nullptr);

  // Simulation: the token handed out, or none to answer error instead.
  static void setSimulatedToken(std::optional<std::string> token, ErrorPtr error = nullptr);
  // Simulation: how many tokens were asked for since the last reset.
  static int tokenRequestCount();
  // Simulation: the default token, and no requests counted.
  static void resetSimulation();
};

}  // namespace platform
