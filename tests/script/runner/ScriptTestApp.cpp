#include "tests/script/runner/ScriptTestArea.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "Veltaro/AppDelegate.h"
#include "Veltaro/BrazeReactModule.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/NSUserActivity.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/URL.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptRootView.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/UIKit/UIAccessibility.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIKey.h"
#include "platform/UIKit/UIPress.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// The app's resources with its Info replaced by info, in a new folder of the home.
BundlePtr appBundleWithInfo(const Dictionary& info, std::string* error) {
  static std::atomic<int> made{0};
  auto folder = run().home / ("Bundle-" + std::to_string(++made));
  std::map<std::string, std::string> resources;
  for (const auto& entry : std::filesystem::directory_iterator(VELTARO_SOURCE_DIR "/Veltaro/Resources")) {
    resources[entry.path().filename().string()] = entry.path().string();
  }
  resources["main.jsbundle"] = run().testFile.string();
  ErrorPtr encodingError;
  auto plist = PropertyListSerialization::data(info, PropertyListSerialization::Format::xml, &encodingError);
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "Info.plist", std::ios::binary);
  if (!plist || !file.write(reinterpret_cast<const char*>(plist->bytes().data()), static_cast<std::streamsize>(plist->size()))) {
    *error = plist ? "cannot write " + (folder / "Info.plist").string() : encodingError->description();
    return nullptr;
  }
  file.close();
  return std::make_shared<Bundle>(folder.string(), std::move(resources));
}

// The app as the user and the system drive it: keys, the splash screen, activities and links, its Info, its root view.
class ScriptTestApp : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("pressKey:phase:resolver:rejecter:", &ScriptTestApp::pressKey),
        exportScriptMethod("isSplashScreenVisible:rejecter:", &ScriptTestApp::isSplashScreenVisible),
        exportScriptMethod("continueUserActivity:resolver:rejecter:", &ScriptTestApp::continueUserActivity),
        exportScriptMethod("openEngagementLink:", &ScriptTestApp::openEngagementLink),
        exportScriptMethod("openedURLs:rejecter:", &ScriptTestApp::openedURLs),
        exportScriptMethod("setInfoEntry:value:resolver:rejecter:", &ScriptTestApp::setInfoEntry),
        exportScriptMethod("rootViewTag:rejecter:", &ScriptTestApp::rootViewTag),
        exportScriptMethod("accessibilityOf:names:resolver:rejecter:", &ScriptTestApp::accessibilityOf),
    };
  }

  // A hardware key press ("down", "up" or "both") of characters, to the key window.
  void pressKey(std::string characters, std::string phase, PromiseResolver resolve, PromiseRejecter reject) {
    auto key = std::make_shared<UIKey>(characters, characters, 0, UIKeyboardHIDUsage::keyboardUnknown);
    auto application = UIApplication::sharedApplication();
    if (phase != "down" && phase != "up" && phase != "both") return reject("E_PHASE", "down, up or both", nullptr);
    if (phase != "up") application->sendPresses(UIPressPhase::began, {UIPress::withKey(UIPressPhase::began, key)});
    if (phase != "down") application->sendPresses(UIPressPhase::ended, {UIPress::withKey(UIPressPhase::ended, key)});
    resolve();
  }
  void isSplashScreenVisible(PromiseResolver resolve, PromiseRejecter) { resolve(SplashScreen::isVisible()); }
  // The user continues a web-page activity in the app; answers the app delegate's answer.
  void continueUserActivity(std::string url, PromiseResolver resolve, PromiseRejecter reject) {
    auto parsed = URL::fromString(url);
    if (!parsed) return reject("E_URL", "not a URL: " + url, nullptr);
    auto activity = std::make_shared<NSUserActivity>("NSUserActivityTypeBrowsingWeb");
    activity->setWebpageURL(*parsed);
    resolve(UIApplication::sharedApplication()->continueUserActivity(activity));
  }
  // A link the engagement service opens (from a message or a notification).
  void openEngagementLink(std::string url) {
    if (auto parsed = URL::fromString(url)) veltaro::BrazeReactModule::openURL(*parsed);
  }
  void openedURLs(PromiseResolver resolve, PromiseRejecter) { resolve(lines(UIApplication::sharedApplication()->openedURLs())); }
  // The app's Info with key set to value (removed for null), from now on.
  void setInfoEntry(std::string key, Value value, PromiseResolver resolve, PromiseRejecter reject) {
    Dictionary info = Bundle::main()->infoDictionary();
    if (value.isNull()) {
      info.erase(key);
    } else {
      info.set(key, std::move(value));
    }
    std::string error;
    auto bundle = appBundleWithInfo(info, &error);
    if (!bundle) return reject("E_BUNDLE", error, nullptr);
    Bundle::setMain(std::move(bundle));
    resolve();
  }
  // The tag of the app's root view, under which the script adds its views.
  void rootViewTag(PromiseResolver resolve, PromiseRejecter reject) {
    auto delegate = run().delegate.lock();
    if (!delegate || !delegate->rootView()) return reject("E_ROOT", "no root view", nullptr);
    resolve(delegate->rootView()->rootTag());
  }
  // How an assistive technology reads the view of tag: its container type, whether it groups its
  // children, and the elements under it in reading order, each named by its tag among names (else null).
  void accessibilityOf(int64_t tag, std::vector<int64_t> names, PromiseResolver resolve, PromiseRejecter reject) {
    auto host = appHost();
    auto view = host ? host->viewForScriptTag(tag) : nullptr;
    if (!view) return reject("E_VIEW", "no view has the tag " + std::to_string(tag), nullptr);
    Array order;
    for (const auto& element : UIAccessibilityElementsInReadingOrder(view)) {
      auto name = std::find_if(names.begin(), names.end(), [&](int64_t t) { return host->viewForScriptTag(t) == element; });
      order.push_back(name == names.end() ? Value() : Value(*name));
    }
    resolve(Dictionary{{"containerType", static_cast<int64_t>(view->accessibilityContainerType())},
                       {"groupsChildren", view->shouldGroupAccessibilityChildren()},
                       {"readingOrder", std::move(order)}});
  }
};

}  // namespace

ScriptTestArea appArea() { return scriptTestArea<ScriptTestApp>(); }

}  // namespace script_test
