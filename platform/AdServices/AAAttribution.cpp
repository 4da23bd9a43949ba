/*
 * Keeps the simulated attribution token, its error and a request counter in one never-destroyed
 * issuer behind a mutex. Every request is counted, whether it hands out a token or fails.
 */
#include "platform/AdServices/AAAttribution.h"

#include <mutex>

namespace platform {
namespace {

constexpr char kDefaultToken[] = "c2ltdWxhdGVkLWF0dHJpYnV0aW9uLXRva2Vu";

struct TokenIssuer {
  std::mutex mutex;  // guards the fields below; never held while calling out
  std::optional<std::string> token = kDefaultToken;
  ErrorPtr error;
  int requests = 0;
};

TokenIssuer& issuer() {
  static auto* instance = new TokenIssuer;
  return *instance;
}

}  // namespace

std::optional<std::string> AAAttribution::attributionToken(ErrorPtr* error) {
  std::lock_guard lock(issuer().mutex);
  ++issuer().requests;
  if (issuer().token) return issuer().token;
  // With no token and no configured error, a generic internal error in the class's domain is
  // reported; on success error is left untouched.
  if (error) *error = issuer().error ? issuer().error : Error::make(kErrorDomain, kInternalError);
  return std::nullopt;
}

// The error is stored even alongside a token, but is only read by a call that finds no token.
void AAAttribution::setSimulatedToken(std::optional<std::string> token, ErrorPtr error) {
  std::lock_guard lock(issuer().mutex);
  issuer().token = std::move(token);
  issuer().error = std::move(error);
}

int AAAttribution::tokenRequestCount() {
  std::lock_guard lock(issuer().mutex);
  return issuer().requests;
}

// The counter restarts at 0, so tokenRequestCount then counts only later requests.
void AAAttribution::resetSimulation() {
  std::lock_guard lock(issuer().mutex);
  issuer().token = kDefaultToken;
  issuer().error = nullptr;
  issuer().requests = 0;
}

}  // namespace platform
