/*
 * Stands in for a TV provider account service. Tests set a Settings value, and each service call
 * reads or changes it under mutex_, counting metadata requests and sign-in screens. The access
 * question, the sign-in screen and the SAML response are all answered from these settings. signIn
 * and denyAccess write back into them, which shapes later answers. A static initializer installs
 * the shared instance when the program loads.
 */
#include "platform/Simulation/SimulatedTvProvider.h"

#include "platform/VideoSubscriberAccount/VSError.h"

namespace platform {
namespace {

// Replaces the five XML special characters with entities, so each value stays within its quoted
// attribute or its element text.
std::string escapedXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Installs the shared provider as a side effect of initializing this constant during static
// initialization; the bool only holds the lambda's run.
[[maybe_unused]] const bool kTvProviderSimulationInstalled = [] {
  VSAccountProviderService::install(SimulatedTvProvider::shared());
  return true;
}();

}  // namespace

std::shared_ptr<SimulatedTvProvider> SimulatedTvProvider::shared() {
  // The heap shared_ptr is never deleted, so the one provider stays alive through program exit and
  // every caller gets it.
  static auto* provider = new std::shared_ptr<SimulatedTvProvider>(std::make_shared<SimulatedTvProvider>());
  return *provider;
}

SimulatedTvProvider::Settings SimulatedTvProvider::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimulatedTvProvider::setSettings(Settings settings) {
  std::lock_guard lock(mutex_);
  // The counters restart at zero with the new settings. responses_ is not reset, so response
  // identifiers keep increasing.
  settings_ = std::move(settings);
  requests_ = 0;
  signInScreens_ = 0;
}

int SimulatedTvProvider::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int SimulatedTvProvider::signInScreenCount() const {
  std::lock_guard lock(mutex_);
  return signInScreens_;
}

VSAccountAccessStatus SimulatedTvProvider::accessStatus() {
  std::lock_guard lock(mutex_);
  return settings_.accessStatus;
}

VSAccountAccessStatus SimulatedTvProvider::askForAccess() {
  std::lock_guard lock(mutex_);
  // Changes the status only while it is undetermined: denyAccess makes it denied, and any other
  // answer makes it granted. A status already granted or denied is returned unchanged.
  if (settings_.accessStatus == VSAccountAccessStatus::notDetermined) {
    settings_.accessStatus = settings_.answer == SignInAnswer::denyAccess ? VSAccountAccessStatus::denied
                                                                          : VSAccountAccessStatus::granted;
  }
  return settings_.accessStatus;
}

ErrorPtr SimulatedTvProvider::takeRequestFailure() {
  std::lock_guard lock(mutex_);
  // Counts every request, then spends one unit of the unavailable budget. With
  // temporarilyUnavailableRequests at 2, the first two calls return serviceTemporarilyUnavailable
  // and the third returns no error.
  ++requests_;
  if (settings_.temporarilyUnavailableRequests <= 0) return nullptr;
  --settings_.temporarilyUnavailableRequests;
  return Error::make(VSErrorDomain, static_cast<int64_t>(VSErrorCode::serviceTemporarilyUnavailable));
}

std::optional<VSAccountProviderService::Account> SimulatedTvProvider::signedInAccount() {
  std::lock_guard lock(mutex_);
  if (!settings_.signedInProvider) return std::nullopt;
  return Account{*settings_.signedInProvider, settings_.authenticationExpirationDate};
}

VSAccountProviderService::SignInChoice SimulatedTvProvider::signInChoice(const VSAccountMetadataRequest&) {
  std::lock_guard lock(mutex_);
  ++signInScreens_;
  return {settings_.answer, settings_.providerIdentifier};
}

void SimulatedTvProvider::signIn(const std::string& providerIdentifier) {
  std::lock_guard lock(mutex_);
  settings_.signedInProvider = providerIdentifier;
}

void SimulatedTvProvider::denyAccess() {
  std::lock_guard lock(mutex_);
  settings_.accessStatus = VSAccountAccessStatus::denied;
}

std::string SimulatedTvProvider::samlAttributeQueryResponse(const Account& account,
                                                            const VSAccountMetadataRequest& request) {
  std::lock_guard lock(mutex_);
  // Numbers both the response ID and the assertion ID from responses_, so the first response has
  // _response1 and _assertion1.
  std::string number = std::to_string(++responses_);
  std::string issuer = "<saml:Issuer>" + escapedXml(account.providerIdentifier) + "</saml:Issuer>";
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\" "
      "xmlns:saml=\"urn:oasis:names:tc:SAML:2.0:assertion\" Version=\"2.0\" ID=\"_response" + number + "\"";
  if (request.verificationToken) document += " InResponseTo=\"" + escapedXml(*request.verificationToken) + "\"";
  document += ">" + issuer +
              "<samlp:Status><samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>"
              "<saml:Assertion Version=\"2.0\" ID=\"_assertion" + number + "\">" + issuer +
              "<saml:Subject><saml:NameID>" + escapedXml(settings_.subscriberIdentifier) + "</saml:NameID></saml:Subject>";
  // InResponseTo appears only with a verification token, and the audience condition only with a
  // channel identifier.
  if (request.channelIdentifier) {
    document += "<saml:Conditions><saml:AudienceRestriction><saml:Audience>" + escapedXml(*request.channelIdentifier) +
                "</saml:Audience></saml:AudienceRestriction></saml:Conditions>";
  }
  document += "<saml:AttributeStatement>";
  // Attributes follow the request's order, and names missing from the settings are skipped. A
  // request naming none gives an empty attribute statement.
  for (const auto& name : request.attributeNames.value_or(std::vector<std::string>{})) {
    auto value = settings_.attributes.find(name);
    if (value == settings_.attributes.end()) continue;
    document += "<saml:Attribute Name=\"" + escapedXml(name) + "\"><saml:AttributeValue>" + escapedXml(value->second) +
                "</saml:AttributeValue></saml:Attribute>";
  }
  return document + "</saml:AttributeStatement></saml:Assertion></samlp:Response>";
}

}  // namespace platform
