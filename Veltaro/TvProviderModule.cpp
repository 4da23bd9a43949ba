/*
 * Serves the script layer's TV-provider calls by building VSAccountManager requests and turning
 * each callback's metadata and error into names, arrays or a rejection through errorName,
 * accessStatusName and providerInfo. Both metadata calls call themselves again with attemptCount +
 * 1 and the same arguments while the service reports it is temporarily unavailable.
 * initializeTvModule must run first, so that the manager's delegate calls reach this module. Those
 * calls present and dismiss the sign-in screen on the main queue. The not-implemented provider
 * list is the only state shared between getProviderInfo and the delegate's question, and
 * notImplementedMutex_ guards it.
 */
#include "Veltaro/TvProviderModule.h"

#include <algorithm>
#include <charconv>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/URL.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/VideoSubscriberAccount/VSError.h"

namespace veltaro {

using namespace platform;

namespace {

// A null error or an error from another domain gives false, so a retry happens only for this one
// framework code.
bool isTemporarilyUnavailable(const ErrorPtr& error) {
  return error && error->domain() == VSErrorDomain &&
         error->code() == static_cast<int64_t>(VSErrorCode::serviceTemporarilyUnavailable);
}

// An empty optional becomes the script's null rather than an empty string.
Value stringOrNull(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// The key window's root controller, else a new plain one: the sign-in screen's presenter.
UIViewControllerPtr presenter() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  // The fallback controller is new and belongs to no window.
  return root ? root : std::make_shared<UIViewController>();
}

}  // namespace

SCRIPT_REGISTER_MODULE(TvProviderModule);

// The script calls methods by these selector strings, spelled as given. openTVProviderSettings
// takes no promise, so the script gets no result from it.
std::vector<ScriptMethodDescriptor> TvProviderModule::scriptMethods() {
  return {
      exportScriptMethod("initializeTvModule:rejecter:", &TvProviderModule::initializeTvModule),
      exportScriptMethod("canAccessStoredCreds:resolver:rejector:", &TvProviderModule::canAccessStoredCreds),
      exportScriptMethod(
          "getProviderInfo:providerArray:featuredProviderArray:notImplementedIdentifierArray:attemptCount:resolver:"
          "rejector:",
          &TvProviderModule::getProviderInfo),
      exportScriptMethod(
          "readStoredCreds:providerId:verificationToken:channelIdentifier:attributes:attemptCount:resolver:rejector:",
          &TvProviderModule::readStoredCreds),
      exportScriptMethod("openTVProviderSettings", &TvProviderModule::openTVProviderSettings),
  };
}

std::optional<std::string> TvProviderModule::errorName(const ErrorPtr& error) {
  if (!error) return std::nullopt;
  // Entries are read by position: the framework's code is the index, so code 2 gives
  // "USER_CANCELLED".
  static const char* const kNames[] = {"ACCESS_NOT_GRANTED",
                                       "UNSUPPORTED_PROVIDER",
                                       "USER_CANCELLED",
                                       "SERVICE_TEMPORARILY_UNAVAILABLE",
                                       "PROVIDER_REJECTED",
                                       "INVALID_VERIFICATION_TOKEN",
                                       "REJECTED",
                                       "UNSUPPORTED"};
  // A negative code, a code of 8 or more, or another domain falls through to the description.
  if (error->domain() == VSErrorDomain && error->code() >= 0 && error->code() < static_cast<int64_t>(std::size(kNames))) {
    return kNames[error->code()];
  }
  return error->localizedDescription();
}

std::string TvProviderModule::accessStatusName(VSAccountAccessStatus status) {
  switch (status) {
    case VSAccountAccessStatus::restricted:
      return "restricted";
    case VSAccountAccessStatus::denied:
      return "denied";
    case VSAccountAccessStatus::granted:
      return "granted";
    case VSAccountAccessStatus::notDetermined:
      // notDetermined, and any value outside these cases, reaches the return below.
      break;
  }
  return "notDetermined";
}

std::string TvProviderModule::expiryText(const Date& date) {
  char buffer[64];
  // Fixed format without a precision writes the shortest digits that read back as the same double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, date.timeIntervalSinceReferenceDate(),
                              std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // Whole numbers get a fraction: 700000000 becomes "700000000.0", while 700000000.5 stays as it
  // is.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

Array TvProviderModule::providerInfo(const std::optional<VSAccountMetadata>& metadata, const ErrorPtr& error) {
  auto name = errorName(error);
  std::optional<std::string> provider = metadata ? metadata->accountProviderIdentifier : std::nullopt;
  // An empty name compares unequal, so this lookup runs only for that error.
  if (!provider && name == "UNSUPPORTED_PROVIDER") {
    // The refused provider's identifier is taken from the error's user info, when it is a string.
    auto named = error->userInfo().find(VSErrorInfoKeyUnsupportedProviderIdentifier);
    if (named && named->isString()) provider = named->asString();
  }
  std::optional<std::string> expiry;
  if (metadata && metadata->authenticationExpirationDate) expiry = expiryText(*metadata->authenticationExpirationDate);
  std::optional<std::string> providerAndExpiry;
  // Provider "p1" with expiry "700000000.0" gives "p1_700000000.0". Without an expiry it is just
  // "p1". Without a provider it is null even when an expiry exists.
  if (provider) providerAndExpiry = expiry ? *provider + "_" + *expiry : *provider;
  return {stringOrNull(provider), stringOrNull(providerAndExpiry), stringOrNull(expiry), stringOrNull(name)};
}

std::shared_ptr<TvProviderModule> TvProviderModule::self() {
  // Closures capture this shared pointer, which keeps the module alive until the manager calls
  // back.
  return std::static_pointer_cast<TvProviderModule>(shared_from_this());
}

void TvProviderModule::initializeTvModule(PromiseResolver resolve, PromiseRejecter) {
  // From here the manager asks this module to show the sign-in screen and which providers to
  // allow. Nothing is checked, and the call always resolves true.
  _accountManager->setDelegate(self());
  resolve(true);
}

void TvProviderModule::canAccessStoredCreds(bool prompt, PromiseResolver resolve, PromiseRejecter reject) {
  _accountManager->checkAccessStatusWithOptions(
      {{VSCheckAccessOptionPrompt, prompt}}, [resolve, reject](VSAccountAccessStatus status, ErrorPtr error) {
        // A non-null error always has a name, so the rejection carries the name of the framework
        // code or the description.
        if (error) return reject("SSO_ERROR", errorName(error));
        resolve(accessStatusName(status));
      });
}

void TvProviderModule::getProviderInfo(bool prompt, std::optional<Strings> providerArray,
                                       std::optional<Strings> featuredProviderArray,
                                       std::optional<Strings> notImplementedIdentifierArray, int64_t attemptCount,
                                       PromiseResolver resolve, PromiseRejecter reject) {
  {
    std::lock_guard lock(notImplementedMutex_);
    // Stored before the request, so the delegate's question during this request sees it. A missing
    // list stores an empty one, which refuses no provider.
    _notImplementedProviders = notImplementedIdentifierArray.value_or(Strings{});
  }
  VSAccountMetadataRequest request;
  request.includeAccountProviderIdentifier = true;
  request.includeAuthenticationExpirationDate = true;
  request.isInterruptionAllowed = prompt;
  // The featured list is used only together with the supported list; given alone, it is dropped.
  if (providerArray) {
    request.supportedAccountProviderIdentifiers = *providerArray;
    if (featuredProviderArray) request.featuredAccountProviderIdentifiers = *featuredProviderArray;
  }
  _accountManager->enqueueAccountMetadataRequest(
      std::move(request), [self = self(), prompt, providerArray, featuredProviderArray, notImplementedIdentifierArray,
                           attemptCount, resolve, reject](std::optional<VSAccountMetadata> metadata, ErrorPtr error) {
        // A retry is sent at once. Starting from attemptCount 0, at most three requests go out.
        // Every other outcome, errors included, resolves, so getProviderInfo never rejects.
        if (isTemporarilyUnavailable(error) && attemptCount < _maxRetryAttempts) {
          // A retry always names the lists, empty where none were given.
          return self->getProviderInfo(prompt, providerArray.value_or(Strings{}),
                                       featuredProviderArray.value_or(Strings{}),
                                       notImplementedIdentifierArray.value_or(Strings{}), attemptCount + 1, resolve,
                                       reject);
        }
        resolve(providerInfo(metadata, error));
      });
}

void TvProviderModule::readStoredCreds(bool prompt, std::string providerId, std::optional<std::string> verificationToken,
                                       std::optional<std::string> channelIdentifier, std::optional<Strings> attributes,
                                       int64_t attemptCount, PromiseResolver resolve, PromiseRejecter reject) {
  VSAccountMetadataRequest request;
  request.includeAccountProviderIdentifier = true;
  request.includeAuthenticationExpirationDate = true;
  request.channelIdentifier = channelIdentifier;
  request.verificationToken = verificationToken;
  // The request is limited to the one provider the script names.
  request.supportedAccountProviderIdentifiers = {providerId};
  request.isInterruptionAllowed = prompt;
  request.attributeNames = attributes;
  _accountManager->enqueueAccountMetadataRequest(
      std::move(request), [self = self(), prompt, providerId, verificationToken, channelIdentifier, attributes,
                           attemptCount, resolve, reject](std::optional<VSAccountMetadata> metadata, ErrorPtr error) {
        // Retries as getProviderInfo does, with the arguments unchanged and no delay.
        if (isTemporarilyUnavailable(error) && attemptCount < _maxRetryAttempts) {
          return self->readStoredCreds(prompt, providerId, verificationToken, channelIdentifier, attributes,
                                       attemptCount + 1, resolve, reject);
        }
        auto name = errorName(error);
        // Resolves only when both the provider and the SAML response came back, with the error's
        // name, if any, as the third entry.
        if (metadata && metadata->accountProviderIdentifier && metadata->SAMLAttributeQueryResponse) {
          return resolve(Array{*metadata->accountProviderIdentifier, *metadata->SAMLAttributeQueryResponse,
                               stringOrNull(name)});
        }
        // A missing error and a missing response reject with "not authenticated".
        reject("SSO_ERROR", name.value_or("not authenticated"));
      });
}

void TvProviderModule::openTVProviderSettings() {
  // The address is chosen by system version. If it does not parse into a URL, nothing opens and
  // nothing is reported.
  const char* address = UIDevice::currentDevice()->isSystemVersionAtLeast("13.0") ? VSOpenTVProviderSettingsURLString
                                                                                   : UIApplicationOpenSettingsURLString;
  auto url = URL::fromString(address);
  DispatchQueue::main()->async([url] {
    if (url) UIApplication::sharedApplication()->openURL(*url, {}, nullptr);
  });
}

void TvProviderModule::accountManagerPresentViewController(VSAccountManager&, const UIViewControllerPtr& controller) {
  // The presenter is looked up on the main queue when the block runs, not when the manager asks.
  DispatchQueue::main()->async([controller] {
    presenter()->presentViewController(controller, true);
    if (auto window = UIApplication::sharedApplication()->keyWindow()) window->makeKeyAndVisible();
  });
}

void TvProviderModule::accountManagerDismissViewController(VSAccountManager&, const UIViewControllerPtr&) {
  // Dismisses whatever the presenter shows; the controller passed in is not used.
  DispatchQueue::main()->async([] { presenter()->dismissViewControllerAnimated(true); });
}

bool TvProviderModule::accountManagerShouldAuthenticateAccountProviderWithIdentifier(VSAccountManager&,
                                                                                     const std::string& identifier) {
  // The lock is held only for the search. An identifier in the list is refused, and an empty list
  // allows every provider.
  std::lock_guard lock(notImplementedMutex_);
  return std::find(_notImplementedProviders.begin(), _notImplementedProviders.end(), identifier) ==
         _notImplementedProviders.end();
}

}  // namespace veltaro
