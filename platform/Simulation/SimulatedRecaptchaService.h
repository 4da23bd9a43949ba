#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/Recaptcha/RecaptchaService.h"

namespace platform {

// The reCAPTCHA service: issues tokens for well-formed site keys and action names, signed with the
// service's secret, and verifies them as the site's server would (signature, site key, action,
// age on the shared clock, single use). Installed as the client's service at load; tests change its
// settings to make it fail or stay silent. Any thread.
class SimulatedRecaptchaService : public RecaptchaService {
 public:
  enum class Failure { none, networkError, internalError, noAnswer };
  struct Settings {
    Failure failure = Failure::none;
    // Keys the service knows; none: any key of 40 letters and digits.
    std::optional<std::set<std::string>> siteKeys;
    std::string secret = "simulated-recaptcha-secret";
    std::chrono::seconds tokenLifetime{120};
  };
  // What verification found: success, else why not ("invalid-input-response", "invalid-site-key",
  // "action-mismatch", "timeout-or-duplicate").
  struct Verdict {
    bool success = false;
    std::string error;
  };

  static std::shared_ptr<SimulatedRecaptchaService> shared();

  Settings settings() const;
  void setSettings(Settings settings);
  void reset() { setSettings(Settings()); }

  // How many executions reached the service since the settings were set.
  int executeCount() const;

  std::optional<Result<std::string>> execute(const std::string& siteKey, const std::string& action) override;
  Verdict verify(const std::string& token, const std::string& siteKey, const std::string& expectedAction);

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Settings settings_;
  std::set<std::string> usedTokens_;
  int executions_ = 0;
};

}  // namespace platform
