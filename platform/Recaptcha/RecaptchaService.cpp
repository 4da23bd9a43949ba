/*
 * Keeps the installed service in a single process-wide slot that is never destroyed; install
 * replaces it, null included, and installed reads it.
 */
#include "platform/Recaptcha/RecaptchaService.h"

#include "platform/Foundation/SharedSlot.h"

namespace platform {
namespace {

SharedSlot<RecaptchaService>& installedRecaptchaService() {
  static auto* slot = new SharedSlot<RecaptchaService>;
  return *slot;
}

}  // namespace

std::shared_ptr<RecaptchaService> RecaptchaService::installed() { return installedRecaptchaService().get(); }

void RecaptchaService::install(std::shared_ptr<RecaptchaService> service) { installedRecaptchaService().set(std::move(service)); }

}  // namespace platform
