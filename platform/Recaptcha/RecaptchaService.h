#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"

namespace platform {

// The reCAPTCHA service the client talks to, turning a site key and an action into a token. The
// device's simulation installs one; without it every execution fails as a network error. Any thread.
class RecaptchaService {
 public:
  virtual ~RecaptchaService() = default;

  static std::shared_ptr<RecaptchaService> installed();
  static void install(std::shared_ptr<RecaptchaService> service);

  // A token or the error that refused one; none when the service does not answer at all.
  virtual std::optional<Result<std::string>> execute(const std::string& siteKey, const std::string& action) = 0;
};

}  // namespace platform
