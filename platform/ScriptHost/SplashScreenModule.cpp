/*
 * Registers the SplashScreen module. Its exported hide and show forward to SplashScreen, and the
 * header runs them on the main queue.
 */
#include "platform/ScriptHost/SplashScreenModule.h"

#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/SplashScreen.h"

namespace platform {

SCRIPT_REGISTER_MODULE(SplashScreenModule);

std::vector<ScriptMethodDescriptor> SplashScreenModule::scriptMethods() {
  return {exportScriptMethod("hide", &SplashScreenModule::hide), exportScriptMethod("show", &SplashScreenModule::show)};
}

void SplashScreenModule::hide() { SplashScreen::hide(); }

void SplashScreenModule::show() { SplashScreen::show(); }

}  // namespace platform
