/*
 * Exposes the simulated TV provider, advertising and reCAPTCHA services to test scripts. Each
 * setter starts from default settings, applies the script's changes key by key, and rejects with
 * E_SETTING on the first key or value it does not take. Name tables map script strings to the
 * services' enum values, and named looks them up. The query methods read the shared simulated
 * singletons, and askForTracking resolves only once the tracking completion runs.
 */
#include "tests/script/runner/ScriptTestArea.h"

#include <map>
#include <set>

#include "Veltaro/ReCaptcha.h"
#include "platform/AdServices/AAAttribution.h"
#include "platform/AdSupport/ASIdentifierManager.h"
#include "platform/AppTrackingTransparency/ATTrackingManager.h"
#include "platform/Foundation/Date.h"
#include "platform/ScriptHost/ScriptArgument.h"
#include "platform/Simulation/SimulatedRecaptchaService.h"
#include "platform/Simulation/SimulatedTvProvider.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/VideoSubscriberAccount/VSSubscriptionRegistrationCenter.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// The value named name in table; none for another name.
template <typename T>
std::optional<T> named(const std::map<std::string, T>& table, const std::string& name) {
  // Returns a copy of the value, so callers can test the result and then read it again with a
  // second call.
  auto found = table.find(name);
  return found == table.end() ? std::nullopt : std::optional<T>(found->second);
}

// Keys are the exact strings a script passes. This table and kTrackingStatuses share three names
// but end in "granted" and "authorized" respectively.
const std::map<std::string, VSAccountAccessStatus> kAccessStatuses{{"notDetermined", VSAccountAccessStatus::notDetermined},
                                                                   {"restricted", VSAccountAccessStatus::restricted},
                                                                   {"denied", VSAccountAccessStatus::denied},
                                                                   {"granted", VSAccountAccessStatus::granted}};
const std::map<std::string, SimulatedTvProvider::SignInAnswer> kSignInAnswers{
    {"signIn", SimulatedTvProvider::SignInAnswer::signIn},
    {"cancel", SimulatedTvProvider::SignInAnswer::cancel},
    {"denyAccess", SimulatedTvProvider::SignInAnswer::denyAccess},
    {"providerNotAllowed", SimulatedTvProvider::SignInAnswer::providerNotAllowed}};
const std::map<std::string, ATTrackingManagerAuthorizationStatus> kTrackingStatuses{
    {"notDetermined", ATTrackingManagerAuthorizationStatus::notDetermined},
    {"restricted", ATTrackingManagerAuthorizationStatus::restricted},
    {"denied", ATTrackingManagerAuthorizationStatus::denied},
    {"authorized", ATTrackingManagerAuthorizationStatus::authorized}};
// "none" selects the no-failure setting, so a script can clear a failure by name.
const std::map<std::string, SimulatedRecaptchaService::Failure> kRecaptchaFailures{
    {"none", SimulatedRecaptchaService::Failure::none},
    {"networkError", SimulatedRecaptchaService::Failure::networkError},
    {"internalError", SimulatedRecaptchaService::Failure::internalError},
    {"noAnswer", SimulatedRecaptchaService::Failure::noAnswer}};

// A reverse linear lookup over the table. Each status appears once, so the name is unique; a value
// outside the table gives "unknown".
std::string trackingStatusName(ATTrackingManagerAuthorizationStatus status) {
  for (const auto& [name, value] : kTrackingStatuses) {
    if (value == status) return name;
  }
  return "unknown";
}

// The service modules' simulated world: the TV provider, advertising and reCAPTCHA; each resolves once done.
class ScriptTestServices : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("setTvProvider:resolver:rejecter:", &ScriptTestServices::setTvProvider),
        exportScriptMethod("tvProviderActivity:rejecter:", &ScriptTestServices::tvProviderActivity),
        exportScriptMethod("tvAppSubscription:rejecter:", &ScriptTestServices::tvAppSubscription),
        exportScriptMethod("setAdvertising:resolver:rejecter:", &ScriptTestServices::setAdvertising),
        exportScriptMethod("advertisingFacts:rejecter:", &ScriptTestServices::advertisingFacts),
        exportScriptMethod("askForTracking:rejecter:", &ScriptTestServices::askForTracking),
        exportScriptMethod("setRecaptchaService:resolver:rejecter:", &ScriptTestServices::setRecaptchaService),
        exportScriptMethod("verifyRecaptcha:action:siteKey:resolver:rejecter:", &ScriptTestServices::verifyRecaptcha),
    };
  }

  // The TV provider's settings, from their defaults: accessStatus, answer (the user's on the sign-in
  // screen), providerIdentifier, signedInProvider, expiry (seconds since 2001), busyRequests.
  void setTvProvider(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    // Default settings each time, so keys the script leaves out return to their defaults rather
    // than keeping earlier values.
    SimulatedTvProvider::Settings settings;
    for (const auto& [key, value] : changes) {
      bool taken = true;
      // An unknown status string fails this test, falls through to the else branch and is
      // rejected.
      if (key == "accessStatus" && value.isString() && named(kAccessStatuses, value.asString())) {
        settings.accessStatus = *named(kAccessStatuses, value.asString());
      } else if (key == "answer" && value.isString() && named(kSignInAnswers, value.asString())) {
        settings.answer = *named(kSignInAnswers, value.asString());
      } else if (key == "providerIdentifier" && value.isString()) {
        settings.providerIdentifier = value.asString();
      } else if (key == "signedInProvider" && value.isString()) {
        settings.signedInProvider = value.asString();
      } else if (key == "expiry" && value.isNumber()) {
        // Seconds since the 2001 reference date, e.g. 86400 means one day after it.
        settings.authenticationExpirationDate = Date::fromTimeIntervalSinceReferenceDate(value.asDouble());
      } else if (key == "busyRequests" && value.isInteger()) {
        // A value that fails isInteger, such as a string or a fractional number, is rejected here.
        settings.temporarilyUnavailableRequests = static_cast<int>(value.asInteger());
      } else {
        taken = false;
      }
      // Returns before setSettings, so a rejected call leaves the provider's previous settings in
      // place, including any earlier keys of the same call.
      if (!taken) return reject("E_SETTING", "not a TV provider setting: " + key + " = " + value.description(), nullptr);
    }
    // Replaces the provider's settings as a whole.
    SimulatedTvProvider::shared()->setSettings(std::move(settings));
    resolve();
  }
  // How often the provider was asked and the user acted on a sign-in screen, and whether the key
  // window's root presents a screen now.
  void tvProviderActivity(PromiseResolver resolve, PromiseRejecter) {
    // Either the key window or its root may be missing; presenting is then false.
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto provider = SimulatedTvProvider::shared();
    resolve(Dictionary{{"requests", provider->requestCount()},
                       {"signInScreens", provider->signInScreenCount()},
                       {"presenting", root && root->presentedViewController()}});
  }
  // The subscription the system's TV app sees, or null.
  void tvAppSubscription(PromiseResolver resolve, PromiseRejecter) {
    // No current subscription answers null.
    auto subscription = VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter()->currentSubscription();
    if (!subscription) return resolve(nullptr);
    // accessLevel is sent as its integer value. The expiry counts as distant future only when it
    // equals Date::distantFuture() exactly.
    resolve(Dictionary{{"accessLevel", static_cast<int64_t>(subscription->accessLevel)},
                       {"expiresInDistantFuture", subscription->expirationDate == Date::distantFuture()},
                       {"tierIdentifiers", lines(subscription->tierIdentifiers)}});
  }
  // The advertising world, from its defaults: advertisingTracking (the user's setting), trackingStatus,
  // trackingAnswer (the user's answer when asked), attributionToken (null: none can be made),
  // conversionValueRefused.
  void setAdvertising(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    // The resets run before any key is checked, so even a rejected call leaves the advertising
    // world at its defaults, unlike setTvProvider.
    ASIdentifierManager::sharedManager()->resetSimulation();
    AAAttribution::resetSimulation();
    ATTrackingManager::resetSimulation();
    SKAdNetwork::resetConversionValues();
    for (const auto& [key, value] : changes) {
      bool taken = true;
      if (key == "advertisingTracking" && value.isBool()) {
        ASIdentifierManager::sharedManager()->setAdvertisingTrackingEnabled(value.asBool());
      } else if (key == "trackingStatus" && value.isString() && named(kTrackingStatuses, value.asString())) {
        ATTrackingManager::setSimulatedStatus(*named(kTrackingStatuses, value.asString()));
      } else if (key == "trackingAnswer" && value.isString() && named(kTrackingStatuses, value.asString())) {
        ATTrackingManager::setSimulatedAnswer(*named(kTrackingStatuses, value.asString()));
      } else if (key == "attributionToken" && (value.isNull() || value.isString())) {
        // Null means there is no token and reading it fails with AAAttribution's internal error; a
        // string becomes the token with no error.
        AAAttribution::setSimulatedToken(
            value.isNull() ? std::nullopt : std::optional(value.asString()),
            value.isNull() ? Error::make(AAAttribution::kErrorDomain, AAAttribution::kInternalError) : nullptr);
      } else if (key == "conversionValueRefused" && value.isBool()) {
        // true makes conversion value updates fail with an invalid-conversion-value error; false
        // clears that error.
        SKAdNetwork::setConversionValueUpdateError(
            value.asBool() ? Error::make(SKAdNetwork::kErrorDomain, SKAdNetwork::kInvalidConversionValue) : nullptr);
      } else {
        taken = false;
      }
      if (!taken) return reject("E_SETTING", "not an advertising setting: " + key + " = " + value.description(), nullptr);
    }
    resolve();
  }
  // The device's advertising identifier, the install's attribution token, and the conversion values taken.
  void advertisingFacts(PromiseResolver resolve, PromiseRejecter) {
    auto taken = SKAdNetwork::conversionValues();
    // attributionToken starts as null and is replaced only when a token can be read.
    Dictionary facts{{"advertisingId", ASIdentifierManager::sharedManager()->advertisingIdentifier().uuidString()},
                     {"attributionToken", nullptr},
                     {"conversionValues", Array(taken.begin(), taken.end())}};
    if (auto token = AAAttribution::attributionToken()) facts.set("attributionToken", *token);
    resolve(std::move(facts));
  }
  // The system asks the user whether the app may track them; resolves with the status then.
  void askForTracking(PromiseResolver resolve, PromiseRejecter) {
    // The resolver is copied into the completion, so the promise settles whenever the simulated
    // prompt answers, after this method has returned.
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
        [resolve](ATTrackingManagerAuthorizationStatus status) { resolve(trackingStatusName(status)); });
  }
  // The reCAPTCHA service from its defaults: failure (none, networkError, internalError, noAnswer) and
  // siteKeys (the keys it knows).
  void setRecaptchaService(Dictionary changes, PromiseResolver resolve, PromiseRejecter reject) {
    SimulatedRecaptchaService::Settings settings;
    for (const auto& [key, value] : changes) {
      bool taken = true;
      if (key == "failure" && value.isString() && named(kRecaptchaFailures, value.asString())) {
        settings.failure = *named(kRecaptchaFailures, value.asString());
      } else if (auto keys = ScriptArgument<std::vector<std::string>>::fromValue(value); key == "siteKeys" && keys) {
        settings.siteKeys = std::set<std::string>(keys->begin(), keys->end());
      } else {
        taken = false;
      }
      // Returns before setSettings, so the service keeps its previous settings after a rejection.
      if (!taken) return reject("E_SETTING", "not a reCAPTCHA setting: " + key + " = " + value.description(), nullptr);
    }
    SimulatedRecaptchaService::shared()->setSettings(std::move(settings));
    resolve();
  }
  // What the site's server finds of token for action and site key (the app's when null).
  void verifyRecaptcha(std::string token, std::string action, std::optional<std::string> siteKey,
                       PromiseResolver resolve, PromiseRejecter) {
    // A null siteKey uses the app's own key. verify takes the site key before the action, the
    // reverse of this method's parameter order.
    auto verdict =
        SimulatedRecaptchaService::shared()->verify(token, siteKey.value_or(veltaro::ReCaptcha::siteKey()), action);
    // The verdict's success and error are passed to the script as given.
    resolve(Dictionary{{"success", verdict.success}, {"error", verdict.error}});
  }
};

}  // namespace

ScriptTestArea servicesArea() { return scriptTestArea<ScriptTestServices>(); }

}  // namespace script_test
