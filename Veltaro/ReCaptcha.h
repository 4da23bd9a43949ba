#pragma once

#include <string>
#include <vector>

#include "platform/Recaptcha/RecaptchaClient.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace veltaro {

// reCAPTCHA tokens for the actions the script layer names, from one client of the app's site key.
class ReCaptcha : public platform::ScriptModule {
 public:
  // The Info entry holding the site key of the deployment, and the key used when it is absent.
  static constexpr char kSiteKeySetting[] = "ReCaptchaSiteKey";
  static constexpr char kDefaultSiteKey[] = "6LdVltr0AAAAAJ7sQz3kPq9WmXn2YbTc5HfRuGe8";

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();
  // The site key from the main bundle's Info, else the default.
  static std::string siteKey();

  // Makes the client with the site key as it is now and resolves null.
  void initialize(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves a token for action; rejects "Not initialized." before initialize, else with the service's error.
  void execute(std::string action, platform::PromiseResolver resolve, platform::PromiseRejecter reject);

 private:
  platform::RecaptchaClientPtr recaptchaClient;  // method queue only
};

}  // namespace veltaro
