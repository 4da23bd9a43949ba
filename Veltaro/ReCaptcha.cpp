/*
 * Offers reCAPTCHA to the script layer as promises. initialize makes a client for the site key
 * found in the app's Info dictionary, and execute asks that client for a token for a named action.
 * execute is rejected until initialize has run.
 */
#include "Veltaro/ReCaptcha.h"

#include "platform/Foundation/Bundle.h"
#include "platform/Recaptcha/RecaptchaError.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace veltaro {

using namespace platform;

SCRIPT_REGISTER_MODULE(ReCaptcha);

std::vector<ScriptMethodDescriptor> ReCaptcha::scriptMethods() {
  return {
      exportScriptMethod("initialize:rejector:", &ReCaptcha::initialize),
      exportScriptMethod("execute:resolver:rejector:", &ReCaptcha::execute),
  };
}

std::string ReCaptcha::siteKey() {
  auto setting = Bundle::main()->objectForInfoDictionaryKey(kSiteKeySetting);
  // The Info setting is used only when it is a non-empty string; any other value falls back to
  // kDefaultSiteKey.
  return setting && setting->isString() && !setting->asString().empty() ? setting->asString() : kDefaultSiteKey;
}

void ReCaptcha::initialize(PromiseResolver resolve, PromiseRejecter) {
  // Each call replaces the client, and the rejecter goes unused: once getClient returns,
  // initialize resolves with null.
  recaptchaClient = RecaptchaClient::getClient(siteKey());
  resolve(nullptr);
}

void ReCaptcha::execute(std::string action, PromiseResolver resolve, PromiseRejecter reject) {
  if (!recaptchaClient) return reject("Not initialized.", "Call initialize first.");
  recaptchaClient->execute(RecaptchaAction(std::move(action)),
                           [resolve, reject](std::optional<std::string> token, ErrorPtr error) {
                             // A token resolves the promise. Without one, the promise is rejected
                             // with the error's code message and localized description, and the
                             // error itself is passed along.
                             if (token) return resolve(*token);
                             reject(RecaptchaError::errorMessage(*error), error->localizedDescription(), error);
                           });
}

}  // namespace veltaro
