#pragma once

#include <cstdint>

namespace platform {

// Errors of the TV-provider framework.
inline constexpr char VSErrorDomain[] = "VSErrorDomain";
// User-info key of the provider identifier that an unsupported-provider error names.
inline constexpr char VSErrorInfoKeyUnsupportedProviderIdentifier[] = "VSErrorInfoKeyUnsupportedProviderIdentifier";

enum class VSErrorCode : int64_t {
  accessNotGranted = 0,
  unsupportedProvider = 1,
  userCancelled = 2,
  serviceTemporarilyUnavailable = 3,
  providerRejected = 4,
  invalidVerificationToken = 5,
  rejected = 6,
  unsupported = 7,
};

}  // namespace platform
