#pragma once

namespace platform {

// Ad-network attribution; the registrations are counted so tests can see them.
class SKAdNetwork {
 public:
  static void registerAppForAdNetworkAttribution();
  // Simulation: how often the app registered since the process started.
  static int registrationCount();
};

}  // namespace platform
