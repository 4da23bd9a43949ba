#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Foundation/Error.h"

namespace platform {

// Ad-network attribution: registrations and conversion values are recorded so tests can see them.
class SKAdNetwork {
 public:
  // The error domain of a refused conversion-value update, and its code for a value outside 0 to 63.
  static constexpr char kErrorDomain[] = "SKANErrorDomain";
  static constexpr int64_t kInvalidConversionValue = 8;

  static void registerAppForAdNetworkAttribution();
  // Records value as the install's conversion value; completion (optional) hears on a global queue
  // whether it was taken.
  static void updatePostbackConversionValue(int64_t value, std::function<void(ErrorPtr error)> completion);

  // Simulation: how often the app registered since the process started.
  static int registrationCount();
  // Simulation: the conversion values taken, oldest first.
  static std::vector<int64_t> conversionValues();
  // Simulation: updates fail with error while it is set.
  static void setConversionValueUpdateError(ErrorPtr error);
  // Simulation: no conversion value and no failure.
  static void resetConversionValues();
};

}  // namespace platform
