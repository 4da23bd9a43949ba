/*
 * Starts the app and answers its system callbacks. Launch records the launch time, registers ad
 * attribution, configures the messaging manager, loads main.jsbundle into a script root view set
 * in a new key window, installs a URL session configuration provider, shows the splash screen and
 * starts the device settings observer. User activities are forwarded to script linking, and push
 * token and remote notifications to the messaging manager. Sessions made through the provider send
 * a user-agent built from the bundle version, device, machine name and locale.
 */
#include "Veltaro/AppDelegate.h"

#include <atomic>

#include "Veltaro/BrazeManager.h"
#include "Veltaro/CustomViewController.h"
#include "Veltaro/DeviceSettingsObserver.h"
#include "platform/Darwin/UtsName.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Locale.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptLinking.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIScreen.h"

namespace veltaro {
namespace {

using namespace platform;

// Written once on the main thread before any module exists; read by modules on their queues.
std::atomic<double> recordedLaunchTime{0};

std::string machineName() {
  utsname system;
  // A failing uname gives an empty machine name rather than stopping the header.
  if (platform::uname(&system) != 0) return {};
  std::string machine;
  for (char byte : system.machine) {
    // The field is ASCII padded with zeros; anything else is left out of the header.
    if (byte > 0) machine.push_back(byte);
  }
  return machine;
}

}  // namespace

// Milliseconds since 1970, or 0 before launchApplication runs.
double AppDelegate::launchTime() { return recordedLaunchTime.load(); }

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication&,
                                                           const std::optional<Dictionary>& launchOptions) {
  return launchApplication(launchOptions);
}

std::optional<UIInterfaceOrientationMask> AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    UIApplication&, const std::shared_ptr<UIWindow>&) {
  return supportedOrientations;
}

bool AppDelegate::applicationContinueUserActivity(UIApplication& application, const NSUserActivityPtr& activity,
                                                  RestorationHandler restorationHandler) {
  return ScriptLinking::forwardUserActivity(application, activity, std::move(restorationHandler));
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                             const Data& deviceToken) {
  BrazeManager::registerPushToken(deviceToken);
}

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication&, const Dictionary& userInfo,
                                                          FetchCompletion completion) {
  BrazeManager::handleRemoteNotification(userInfo, completion);
}

bool AppDelegate::launchApplication(const std::optional<Dictionary>& launchOptions) {
  // Seconds since 1970 scaled to milliseconds.
  recordedLaunchTime = Date::now().timeIntervalSince1970() * 1000;
  SKAdNetwork::registerAppForAdNetworkAttribution();
  BrazeManager::shared()->configureMessagingSDK();

  auto bundle = Bundle::main();
  auto scriptFile = bundle->URLForResource("main", "jsbundle");
  if (!scriptFile) {
    // Without the script the app cannot show anything, so launch reports failure and no window is
    // made.
    NSLog("The script file main.jsbundle is missing from " + bundle->bundlePath() + "; the app cannot start.");
    return false;
  }
  rootView_ = ScriptRootView::make(*scriptFile, "qel", std::nullopt, launchOptions);
  rootView_->setBackgroundColor(UIColor::blackColor());
  auto controller = std::make_shared<CustomViewController>();
  controller->setView(rootView_);

  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  window->setRootViewController(controller);
  window->makeKeyAndVisible();

  // Configurations made after this carry the user-agent header from buildUserAgent.
  setURLSessionConfigurationProvider(makeURLSessionConfiguration);
  showSplashScreen();
  // Called only to create the shared observer.
  DeviceSettingsObserver::shared();
  return true;
}

std::string AppDelegate::buildUserAgent() {
  std::string version;
  auto bundleVersion = Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion");
  // A missing or non-string version leaves an empty version in the header.
  if (bundleVersion && bundleVersion->isString()) version = bundleVersion->asString();
  auto device = UIDevice::currentDevice();
  // The header takes the form prefix/version (model/system version; machine; locale;).
  return "VELTARO/" + version + " (" + device->model() + "/" + device->systemVersion() + "; " + machineName() + "; " +
         Locale::currentIdentifier() + ";)";
}

URLSessionConfigurationPtr AppDelegate::makeURLSessionConfiguration() {
  auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
  configuration->setHTTPAdditionalHeaders({{"user-agent", buildUserAgent()}});
  return configuration;
}

}  // namespace veltaro
