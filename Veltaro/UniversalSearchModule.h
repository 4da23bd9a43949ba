#pragma once

#include <optional>
#include <vector>

#include "platform/ScriptHost/ScriptModule.h"

namespace veltaro {

// Tells the system's TV app whether the user has an active subscription, as the script layer reports it.
class UniversalSearchModule : public platform::ScriptModule {
 public:
  static constexpr char kSVODTierIdentifier[] = "VELTARO SUBSCRIPTION";

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // Tells the system's TV app whether the user has an active subscription; inactive clears it.
  void setIsActivated(bool isActivated, bool isSVODSubscription);

 private:
  // Registers the last reported state, or clears the registration when it is inactive.
  void _registerSubscription();

  // Method queue only.
  std::optional<bool> _isActivatedCache;
  bool _isSVODSubscriptionCache = false;
};

}  // namespace veltaro
