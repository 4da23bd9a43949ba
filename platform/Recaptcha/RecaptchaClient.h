#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Recaptcha/RecaptchaAction.h"

namespace platform {

// The reCAPTCHA client of one site key: executes actions into tokens through the service. Any thread.
class RecaptchaClient : public NSObject {
 public:
  using Completion = std::function<void(std::optional<std::string> token, ErrorPtr error)>;
  static constexpr std::chrono::seconds kDefaultTimeout{10};

  // A client for siteKey, made at once; the key is checked when actions execute.
  static std::shared_ptr<RecaptchaClient> getClient(std::string siteKey);
  explicit RecaptchaClient(std::string siteKey) : siteKey_(std::move(siteKey)) {}

  const std::string& siteKey() const { return siteKey_; }
  // Completion runs once on a global queue: the token, or the service's error, or a time-out error
  // when the service has not answered within timeout on the shared clock.
  void execute(const RecaptchaAction& action, Completion completion,
               std::chrono::milliseconds timeout = kDefaultTimeout);

 private:
  const std::string siteKey_;
};

using RecaptchaClientPtr = std::shared_ptr<RecaptchaClient>;

}  // namespace platform
