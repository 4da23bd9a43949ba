/*
 * Serves the script layer's attribution and tracking questions as promise-based methods.
 * getMarketingData gathers the advertising identifier. requestAttributionData then posts the
 * install's attribution token to the endpoint named in Info and merges extraAdData from the JSON
 * answer. The promise is resolved on every path, including a failed request. trackingStatusName
 * picks its source by system version, and updatePostbackConversionValue checks the range before
 * handing the value to the ad network.
 */
#include "Veltaro/ApplicationDataModule.h"

#include "Veltaro/AppDelegate.h"
#include "platform/AdServices/AAAttribution.h"
#include "platform/AdSupport/ASIdentifierManager.h"
#include "platform/AppTrackingTransparency/ATTrackingManager.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URLSession.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/UIKit/UIDevice.h"

namespace veltaro {

using namespace platform;

namespace {

// The attribution details are a small dictionary; a longer answer is refused.
constexpr size_t kMaximumAttributionAnswer = 64 * 1024;
// Passed to URLRequest as the attribution request's timeout.
constexpr double kAttributionTimeout = 30;

// Decides two branches below: from 14.3 on, getMarketingData resolves null, and trackingStatusName
// reads the tracking manager instead of the identifier manager's flag.
bool hasAttributionFramework() { return UIDevice::currentDevice()->isSystemVersionAtLeast("14.3"); }

std::optional<URL> attributionEndpoint() {
  auto setting = Bundle::main()->objectForInfoDictionaryKey(ApplicationDataModule::kAttributionEndpointKey);
  // The result is none when the Info entry is missing, is not a string, or does not parse as a
  // URL; the caller then resolves without attribution details.
  if (!setting || !setting->isString()) return std::nullopt;
  return URL::fromString(setting->asString());
}

}  // namespace

// Registers the module with the script host, so the methods listed by scriptMethods can be called
// from scripts.
SCRIPT_REGISTER_MODULE(ApplicationDataModule);

// Each entry binds an exported selector to a member; only updatePostbackConversionValue takes an
// argument besides the resolver and rejecter.
std::vector<ScriptMethodDescriptor> ApplicationDataModule::scriptMethods() {
  return {
      exportScriptMethod("getMarketingData:rejecter:", &ApplicationDataModule::getMarketingData),
      exportScriptMethod("getTrackingAuthorizationStatus:rejecter:",
                         &ApplicationDataModule::getTrackingAuthorizationStatus),
      exportScriptMethod("getBootTime:rejecter:", &ApplicationDataModule::getBootTime),
      exportScriptMethod("updatePostbackConversionValue:withResolver:withRejecter:",
                         &ApplicationDataModule::updatePostbackConversionValue),
  };
}

void ApplicationDataModule::getMarketingData(PromiseResolver resolve, PromiseRejecter) {
  // From 14.3 on nothing is gathered, and the script layer gets null rather than an empty
  // dictionary.
  if (hasAttributionFramework()) return resolve(nullptr);
  Dictionary marketingData;
  auto identifiers = ASIdentifierManager::sharedManager();
  // While ad tracking is off, the identifier is left out rather than sent empty.
  if (identifiers->isAdvertisingTrackingEnabled()) {
    marketingData.set("advertisingId", identifiers->advertisingIdentifier().uuidString());
  }
  requestAttributionData(std::move(marketingData), std::move(resolve));
}

void ApplicationDataModule::requestAttributionData(Dictionary marketingData, PromiseResolver resolve) {
  ErrorPtr tokenError;
  auto token = AAAttribution::attributionToken(&tokenError);
  auto endpoint = attributionEndpoint();
  // Without a token or an endpoint no request is made, and marketingData is resolved as gathered
  // so far, so the promise still settles.
  if (!token || !endpoint) {
    NSLog(!token ? "No attribution token: " + tokenError->description() : "No attribution endpoint is set.");
    return resolve(std::move(marketingData));
  }
  URLRequest request(*endpoint, kAttributionTimeout);
  request.setHTTPMethod("POST");
  request.setValue("text/plain", "Content-Type");
  request.setHTTPBody(Data::fromString(*token));
  request.setMaximumContentLength(kMaximumAttributionAnswer);
  // The completion owns marketingData by move and holds its own copy of resolve; each of its
  // branches calls resolve exactly once.
  auto task = URLSession::sharedSession()->dataTaskWithRequest(
      std::move(request), [marketingData = std::move(marketingData), resolve](std::optional<Data> data,
                                                                              URLResponsePtr response,
                                                                              ErrorPtr error) mutable {
        auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response);
        // A transport error, a missing body, a non-HTTP response or any status other than 200
        // falls back to the data gathered before the request; a non-HTTP response logs as status
        // 0.
        if (error || !data || !http || http->statusCode() != 200) {
          NSLog("The attribution request failed: " +
                (error ? error->description() : "status " + std::to_string(http ? http->statusCode() : 0)));
          return resolve(std::move(marketingData));
        }
        // A body that is not JSON, or lacks the expected shape, only leaves out extraAdData; the
        // promise still resolves.
        if (auto details = JSONSerialization::jsonObject(*data)) {
          if (auto extra = extraAdData(*details)) marketingData.set("extraAdData", std::move(*extra));
        }
        resolve(std::move(marketingData));
      });
  // The task does nothing until it is resumed; the promise settles later, inside the completion.
  task->resume();
}

std::optional<Dictionary> ApplicationDataModule::extraAdData(const Value& details) {
  if (!details.isDictionary() || details.asDictionary().empty()) return std::nullopt;
  const Value* version = details.asDictionary().find("Version3.1");
  if (!version || !version->isDictionary()) return std::nullopt;
  Dictionary extra;
  // Each key gets the prefix, e.g. {"Version3.1": {"campaign": "7"}} gives {"iosiad.campaign":
  // "7"}; empty or non-dictionary details, or a non-dictionary "Version3.1", gave none above.
  for (const auto& [key, value] : version->asDictionary()) extra.set("iosiad." + key, value);
  return extra;
}

std::string ApplicationDataModule::trackingStatusName() {
  // Before 14.3 only the on/off tracking flag exists, so the answer is one of two names.
  if (!hasAttributionFramework()) {
    return ASIdentifierManager::sharedManager()->isAdvertisingTrackingEnabled() ? "AUTHORIZED" : "DENIED";
  }
  switch (ATTrackingManager::trackingAuthorizationStatus()) {
    case ATTrackingManagerAuthorizationStatus::restricted:
      return "RESTRICTED";
    case ATTrackingManagerAuthorizationStatus::denied:
      return "DENIED";
    case ATTrackingManagerAuthorizationStatus::authorized:
      return "AUTHORIZED";
    case ATTrackingManagerAuthorizationStatus::notDetermined:
      // notDetermined breaks out to the shared return below, which also covers any status the
      // switch does not name.
      break;
  }
  return "NOT_DETERMINED";
}

void ApplicationDataModule::getTrackingAuthorizationStatus(PromiseResolver resolve, PromiseRejecter) {
  resolve(trackingStatusName());
}

void ApplicationDataModule::getBootTime(PromiseResolver resolve, PromiseRejecter) {
  // Before the first launch, launchTime answers 0, and the script layer receives that as is.
  resolve(AppDelegate::launchTime());
}

void ApplicationDataModule::updatePostbackConversionValue(int64_t conversionValue, PromiseResolver resolve,
                                                          PromiseRejecter reject) {
  // Out-of-range values, 0 and 64 included, are rejected before any system call; e.g. 64 rejects
  // with "…got 64".
  if (conversionValue < 1 || conversionValue > 63) {
    return reject("", "Conversion value must be >0 && <64, got " + std::to_string(conversionValue));
  }
  // Below 14.0 the value is not handed over, but the promise still resolves true.
  if (UIDevice::currentDevice()->isSystemVersionAtLeast("14.0")) {
    // The script layer is answered once the value is handed over; a refusal by the system is logged.
    SKAdNetwork::updatePostbackConversionValue(conversionValue, [conversionValue](ErrorPtr error) {
      if (error) NSLog("The conversion value " + std::to_string(conversionValue) + " was refused: " + error->description());
    });
  }
  // Resolves without waiting for the system's answer, so a refusal reaches only the log.
  resolve(true);
}

}  // namespace veltaro
