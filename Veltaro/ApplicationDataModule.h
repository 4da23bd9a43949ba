#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace veltaro {

// Marketing attribution and tracking facts for the script layer: the advertising identifier with the
// search-ads attribution details (before system 14.3), the tracking authorization, the launch time and
// the ad-network conversion value.
class ApplicationDataModule : public platform::ScriptModule {
 public:
  // The Info entry naming the endpoint that turns an attribution token into attribution details.
  static constexpr char kAttributionEndpointKey[] = "AttributionEndpoint";

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();
  // "extraAdData": each entry of details' "Version3.1" dictionary under "iosiad." and its key; none
  // when details hold no such dictionary.
  static std::optional<platform::Dictionary> extraAdData(const platform::Value& details);
  static std::string trackingStatusName();

  // Resolves {advertisingId?, extraAdData?} (the identifier while ad tracking is allowed, the attribution details
  // when the endpoint answers), or null from system 14.3 on.
  void getMarketingData(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the tracking authorization's name ("NOT_DETERMINED", "RESTRICTED", "DENIED" or "AUTHORIZED").
  void getTrackingAuthorizationStatus(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves when the app was launched, in milliseconds since 1970.
  void getBootTime(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Hands the conversion value (1 to 63) to the system and resolves true; rejects "" for a value out of range.
  void updatePostbackConversionValue(int64_t conversionValue, platform::PromiseResolver resolve,
                                     platform::PromiseRejecter reject);

 private:
  // Posts the install's attribution token to the endpoint and resolves marketingData with what it answers.
  static void requestAttributionData(platform::Dictionary marketingData, platform::PromiseResolver resolve);
};

}  // namespace veltaro
