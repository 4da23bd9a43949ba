#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/VideoSubscriberAccount/VSAccountProviderService.h"

namespace platform {

// The device's TV provider: the account the user signed in with, the user's answers to the system's
// access question and sign-in screen, and the provider's SAML attribute responses. Installed as the
// account manager's service at load; tests change its settings. Any thread.
class SimulatedTvProvider : public VSAccountProviderService {
 public:
  struct Settings {
    VSAccountAccessStatus accessStatus = VSAccountAccessStatus::notDetermined;
    // The user's answer on the sign-in screen; denyAccess is also the answer to the access question,
    // which every other answer grants.
    SignInAnswer answer = SignInAnswer::signIn;
    std::string providerIdentifier = "SimulatedCable";  // the provider the user picks on the screen
    std::optional<std::string> signedInProvider;        // the account already on the device
    std::optional<Date> authenticationExpirationDate;   // of every account
    std::string subscriberIdentifier = "subscriber-0001";
    // The provider's attribute values by SAML attribute name; names it does not know are left out.
    std::map<std::string, std::string> attributes{{"userID", "subscriber-0001"}, {"householdID", "household-01"}};
    int temporarilyUnavailableRequests = 0;  // so many next requests fail, the service being busy
  };

  static std::shared_ptr<SimulatedTvProvider> shared();

  Settings settings() const;
  // Replaces the settings and starts from their account and access status.
  void setSettings(Settings settings);
  void reset() { setSettings(Settings()); }
  // How many metadata requests reached the provider, and sign-in screens the user acted on.
  int requestCount() const;
  int signInScreenCount() const;

  VSAccountAccessStatus accessStatus() override;
  VSAccountAccessStatus askForAccess() override;
  ErrorPtr takeRequestFailure() override;
  std::optional<Account> signedInAccount() override;
  SignInChoice signInChoice(const VSAccountMetadataRequest& request) override;
  void signIn(const std::string& providerIdentifier) override;
  void denyAccess() override;
  std::string samlAttributeQueryResponse(const Account& account, const VSAccountMetadataRequest& request) override;

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Settings settings_;
  int requests_ = 0;
  int signInScreens_ = 0;
  int responses_ = 0;
};

}  // namespace platform
