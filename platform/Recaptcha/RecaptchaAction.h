#pragma once

#include <string>

namespace platform {

// An action the app names, executed into a token. The service checks the name when it executes.
class RecaptchaAction {
 public:
  explicit RecaptchaAction(std::string customAction) : action_(std::move(customAction)) {}
  const std::string& action() const { return action_; }

 private:
  std::string action_;
};

}  // namespace platform
