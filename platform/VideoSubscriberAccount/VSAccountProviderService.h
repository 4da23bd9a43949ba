#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/Error.h"
#include "platform/VideoSubscriberAccount/VSAccountAccessStatus.h"
#include "platform/VideoSubscriberAccount/VSAccountMetadataRequest.h"

namespace platform {

// The TV-provider side that the account manager talks to: the device's provider account, the user's
// answers to the system's screens and the provider's attribute responses. The device's simulation
// installs one; without it the device has no provider and the user answers nothing. Any thread.
class VSAccountProviderService {
 public:
  struct Account {
    std::string providerIdentifier;
    std::optional<Date> authenticationExpirationDate;
  };
  // What the user does on the sign-in screen.
  enum class SignInAnswer {
    signIn,              // signs in with the provider picked
    cancel,              // closes the screen
    denyAccess,          // refuses the app access to the account
    providerNotAllowed,  // picks a provider that does not let this app in
  };
  struct SignInChoice {
    SignInAnswer answer = SignInAnswer::cancel;
    std::string providerIdentifier;  // the provider picked
  };

  virtual ~VSAccountProviderService() = default;

  // The service in use, or none.
  static std::shared_ptr<VSAccountProviderService> installed();
  static void install(std::shared_ptr<VSAccountProviderService> service);

  virtual VSAccountAccessStatus accessStatus() = 0;
  // The user answers the system's access question; the answer is kept.
  virtual VSAccountAccessStatus askForAccess() = 0;
  // An error the provider answers the next request with instead of an account, or none.
  virtual ErrorPtr takeRequestFailure() = 0;
  virtual std::optional<Account> signedInAccount() = 0;
  // What the user does on the sign-in screen shown for request.
  virtual SignInChoice signInChoice(const VSAccountMetadataRequest& request) = 0;
  // Keeps the account the user signed in with; a denial of access is kept too.
  virtual void signIn(const std::string& providerIdentifier) = 0;
  virtual void denyAccess() = 0;
  // The provider's SAML response for account to the request's attribute query.
  virtual std::string samlAttributeQueryResponse(const Account& account, const VSAccountMetadataRequest& request) = 0;
};

}  // namespace platform
