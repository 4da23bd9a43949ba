/*
 * Issues and checks tokens for a reCAPTCHA service shared across the process. execute counts the
 * call and copies the settings under the mutex. It then either fails as the settings say, or
 * builds a payload of site key, action, the shared clock's time in milliseconds and a random
 * nonce, joined by newlines. It returns that payload in base64, a dot, and the base64 HMAC-SHA256
 * of the payload under the secret. verify reverses this: it checks the signature, then each field,
 * the age, and that the token was not verified before. setSettings empties the record of used
 * tokens and resets the execution count.
 */
#include "platform/Simulation/SimulatedRecaptchaService.h"

#include <cctype>
#include <vector>

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Data.h"
#include "platform/Recaptcha/RecaptchaError.h"
#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"

namespace platform {
namespace {

constexpr size_t kSiteKeyLength = 40;

// Runs during static initialization, so the shared instance is installed as the RecaptchaService
// as soon as this file's code loads; nothing reads the flag.
[[maybe_unused]] const bool kRecaptchaSimulationInstalled = [] {
  RecaptchaService::install(SimulatedRecaptchaService::shared());
  return true;
}();

// Used only when the settings name no siteKeys: any 40-character key of letters and digits is
// known, and anything else is an invalid site key.
bool isWellFormedSiteKey(const std::string& key) {
  if (key.size() != kSiteKeyLength) return false;
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Accepts 1 to 100 letters, digits, '_' or '/': "login" and "shop/checkout" pass, while "" and
// "log-in" fail.
bool isValidActionName(const std::string& action) {
  if (action.empty() || action.size() > 100) return false;
  for (char c : action) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '/') return false;
  }
  return true;
}

int64_t nowInMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::shared()->now()).count();
}

// Always returns at least one part: "a.b" gives {"a","b"}, "ab" gives {"ab"}, and "a.b." gives
// {"a","b",""}, so a token with a second dot has three halves and is rejected.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

std::shared_ptr<SimulatedRecaptchaService> SimulatedRecaptchaService::shared() {
  // Allocated and never deleted, so the service stays alive through static destruction; each call
  // returns a shared_ptr to the same instance.
  static auto* service =
      new std::shared_ptr<SimulatedRecaptchaService>(std::make_shared<SimulatedRecaptchaService>());
  return *service;
}

SimulatedRecaptchaService::Settings SimulatedRecaptchaService::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimulatedRecaptchaService::setSettings(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  usedTokens_.clear();
  executions_ = 0;
}

int SimulatedRecaptchaService::executeCount() const {
  std::lock_guard lock(mutex_);
  return executions_;
}

std::optional<Result<std::string>> SimulatedRecaptchaService::execute(const std::string& siteKey,
                                                                      const std::string& action) {
  Settings settings;
  {
    std::lock_guard lock(mutex_);
    ++executions_;
    // Copied so that the checks and signing below run without the lock; a setSettings made
    // meanwhile does not affect this call.
    settings = settings_;
  }
  switch (settings.failure) {
    case Failure::noAnswer:
      return std::nullopt;
    case Failure::networkError:
      return RecaptchaError::make(RecaptchaErrorCode::networkError, "Network error",
                                  "The network connection was lost.");
    case Failure::internalError:
      return RecaptchaError::make(RecaptchaErrorCode::internalError, "Internal error", "The reCAPTCHA service failed.");
    case Failure::none:
      break;
  }
  bool knownKey = settings.siteKeys ? settings.siteKeys->contains(siteKey) : isWellFormedSiteKey(siteKey);
  if (!knownKey) {
    return RecaptchaError::make(RecaptchaErrorCode::invalidSiteKey, "Invalid site key",
                                "The site key is not registered with the service.");
  }
  if (!isValidActionName(action)) {
    return RecaptchaError::make(RecaptchaErrorCode::invalidAction, "Invalid action",
                                "An action name holds letters, digits, '/' and '_' only.");
  }
  // The random nonce makes two tokens for the same key and action in the same millisecond differ,
  // so the single-use check rejects only the exact token verified before.
  std::string nonce = KeySystemCrypto::randomBytes(12).base64EncodedString();
  std::string payload = siteKey + "\n" + action + "\n" + std::to_string(nowInMilliseconds()) + "\n" + nonce;
  Data signature = KeySystemCrypto::hmacSha256(settings.secret, Data::fromString(payload));
  return Data::fromString(payload).base64EncodedString() + "." + signature.base64EncodedString();
}

SimulatedRecaptchaService::Verdict SimulatedRecaptchaService::verify(const std::string& token,
                                                                     const std::string& siteKey,
                                                                     const std::string& expectedAction) {
  std::lock_guard lock(mutex_);
  auto halves = split(token, '.');
  auto payload = halves.size() == 2 ? Data::fromBase64(halves[0]) : std::nullopt;
  auto signature = halves.size() == 2 ? Data::fromBase64(halves[1]) : std::nullopt;
  // A missing or extra dot, undecodable base64, or a signature that differs from the secret's HMAC
  // of the payload all give the same error.
  if (!payload || !signature ||
      !KeySystemCrypto::equalInConstantTime(*signature, KeySystemCrypto::hmacSha256(settings_.secret, *payload))) {
    return {false, "invalid-input-response"};
  }
  auto fields = split(payload->toString(), '\n');
  if (fields.size() != 4) return {false, "invalid-input-response"};
  if (fields[0] != siteKey) return {false, "invalid-site-key"};
  if (fields[1] != expectedAction) return {false, "action-mismatch"};
  // With a 120-second lifetime, a token stamped 120000 ms ago still passes and one stamped 120001
  // ms ago fails. Because || short-circuits, an expired token is never recorded; a fresh one is
  // recorded on its first verify, and any later verify of it fails.
  int64_t age = nowInMilliseconds() - std::stoll(fields[2]);
  if (age > std::chrono::milliseconds(settings_.tokenLifetime).count() || !usedTokens_.insert(token).second) {
    return {false, "timeout-or-duplicate"};
  }
  return {true, {}};
}

}  // namespace platform
