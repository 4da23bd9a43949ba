#include "tests/script/runner/ScriptTestArea.h"

#include "platform/Device/DeviceProfile.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// The simulated device: its profile, system version and orientation, and what the key window shows.
class ScriptTestDevice : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("installDeviceProfile:resolver:rejecter:", &ScriptTestDevice::installDeviceProfile),
        exportScriptMethod("setSystemVersion:resolver:rejecter:", &ScriptTestDevice::setSystemVersion),
        exportScriptMethod("setDeviceOrientation:resolver:rejecter:", &ScriptTestDevice::setDeviceOrientation),
        exportScriptMethod("screenState:rejecter:", &ScriptTestDevice::screenState),
    };
  }

  // The device profile of the profile file's lines, over the defaults.
  void installDeviceProfile(std::string lines, PromiseResolver resolve, PromiseRejecter reject) {
    auto profile = DeviceProfile::parse(lines);
    if (!profile) return reject("E_PROFILE", profile.error(), nullptr);
    DeviceProfile::install(std::move(*profile));
    resolve();
  }
  // The device's system version from now on, and how the user holds it (a device orientation).
  void setSystemVersion(std::string version, PromiseResolver resolve, PromiseRejecter) {
    DeviceProfile::update([&](DeviceProfile& device) { device.systemVersion = version; });
    resolve();
  }
  void setDeviceOrientation(int64_t orientation, PromiseResolver resolve, PromiseRejecter reject) {
    if (orientation < 0 || orientation > 6) return reject("E_ORIENTATION", "a device orientation is 0 to 6", nullptr);
    UIDevice::currentDevice()->setOrientation(static_cast<UIDeviceOrientation>(orientation));
    resolve();
  }
  // What the key window shows: its bars, its orientation, the device's, and the mask the app answers.
  void screenState(PromiseResolver resolve, PromiseRejecter reject) {
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    if (!window) return reject("E_WINDOW", "no key window", nullptr);
    resolve(Dictionary{
        {"statusBarHidden", window->statusBarHidden()},
        {"homeIndicatorHidden", window->homeIndicatorAutoHidden()},
        {"interfaceOrientation", static_cast<int64_t>(window->interfaceOrientation())},
        {"deviceOrientation", static_cast<int64_t>(UIDevice::currentDevice()->orientation())},
        {"supportedOrientations", static_cast<int64_t>(application->supportedInterfaceOrientationsForWindow(window))}});
  }
};

}  // namespace

ScriptTestArea deviceArea() { return scriptTestArea<ScriptTestDevice>(); }

}  // namespace script_test
