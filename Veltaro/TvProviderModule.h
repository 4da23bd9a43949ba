#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"
#include "platform/VideoSubscriberAccount/VSAccountManager.h"
#include "platform/VideoSubscriberAccount/VSAccountManagerDelegate.h"

namespace veltaro {

// Single sign-on with the user's TV provider for the script layer: access to the stored account, the
// signed-in provider and its expiry, the provider's SAML response, and the TV-provider settings. It is
// the account manager's delegate: it shows and hides the sign-in screen and refuses the providers the
// script layer names. Nothing of an account, a token or a SAML response is logged.
class TvProviderModule : public platform::ScriptModule, public platform::VSAccountManagerDelegate {
 public:
  using Strings = std::vector<std::string>;

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();
  // The script's name for an account error: the framework's code name, else the error's description.
  static std::optional<std::string> errorName(const platform::ErrorPtr& error);
  static std::string accessStatusName(platform::VSAccountAccessStatus status);
  // [provider, provider "_" expiry, expiry, error name], each a string or null.
  static platform::Array providerInfo(const std::optional<platform::VSAccountMetadata>& metadata,
                                      const platform::ErrorPtr& error);
  // Seconds since 2001 as the shortest text that reads back the same, always with a fraction.
  static std::string expiryText(const platform::Date& date);

  // Lets the module present the provider's sign-in screen and resolves true.
  void initializeTvModule(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the access status's name, asking the user when prompt; rejects "SSO_ERROR" with the error's name.
  void canAccessStoredCreds(bool prompt, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves [provider, provider "_" expiry, expiry, error name] of the signed-in provider, showing the sign-in
  // screen when prompt and asking a busy service again up to twice.
  void getProviderInfo(bool prompt, std::optional<Strings> providerArray, std::optional<Strings> featuredProviderArray,
                       std::optional<Strings> notImplementedIdentifierArray, int64_t attemptCount,
                       platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves [provider, SAML response, error name]; rejects "SSO_ERROR" with the error's name, or "not
  // authenticated" when no response came.
  void readStoredCreds(bool prompt, std::string providerId, std::optional<std::string> verificationToken,
                       std::optional<std::string> channelIdentifier, std::optional<Strings> attributes,
                       int64_t attemptCount, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Opens the system's TV-provider settings (the app's settings before system 13).
  void openTVProviderSettings();

  void accountManagerPresentViewController(platform::VSAccountManager& manager,
                                           const std::shared_ptr<platform::UIViewController>& controller) override;
  void accountManagerDismissViewController(platform::VSAccountManager& manager,
                                           const std::shared_ptr<platform::UIViewController>& controller) override;
  bool accountManagerShouldAuthenticateAccountProviderWithIdentifier(platform::VSAccountManager& manager,
                                                                     const std::string& identifier) override;

 private:
  std::shared_ptr<TvProviderModule> self();

  const platform::VSAccountManagerPtr _accountManager = std::make_shared<platform::VSAccountManager>();
  static constexpr int64_t _maxRetryAttempts = 2;
  // Written by getProviderInfo (method queue, or the manager's thread on a retry), read by the
  // delegate question on the manager's thread; never held while calling out.
  mutable std::mutex notImplementedMutex_;
  Strings _notImplementedProviders;
};

}  // namespace veltaro
