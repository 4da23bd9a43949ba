/*
 * Launches the app delegate against script bundles written per test. It checks the window, the
 * root script view, the splash screen, the launch time, the user agent, user-activity handling and
 * the engagement client's start. useScript points the main bundle at the app's resources with
 * main.jsbundle swapped for a generated script. scriptPrinting builds a script whose root
 * component logs a line, and tests wait for that line in the captured console. DelegateReset is
 * declared after the installation, so it runs first at the end of a test: it clears the shared
 * application's delegate and session configuration provider, then pumps the main queue.
 */
#include "Veltaro/AppDelegate.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Veltaro/BrazeManager.h"
#include "Veltaro/CustomViewController.h"
#include "platform/Darwin/UtsName.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UserNotifications/UNUserNotificationCenter.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using veltaro::AppDelegate;
using veltaro::BrazeManager;

namespace {

// The app's resources folder in the source tree, located through a build-time macro.
const std::string kResources = VELTARO_SOURCE_DIR "/Veltaro/Resources";

// The app's resources with main.jsbundle replaced by script, written into the installation's home.
void useScript(const test_support::AppInstallation& app, const std::string& script) {
  // The script is written into the installation's home, and the bundle map overrides only
  // main.jsbundle, leaving the other resources in place.
  std::string path = app.home() + "/test.jsbundle";
  std::ofstream(path) << script;
  Bundle::setMain(std::make_shared<Bundle>(kResources, std::map<std::string, std::string>{{"main.jsbundle", path}}));
}

// A script whose root component prints line.
std::string scriptPrinting(const std::string& line, const std::string& before = "") {
  // Registers the component 'qel', the module name the launch test expects on the root view.
  // before is inserted into the component's body ahead of the log call.
  return "AppRegistry.registerComponent('qel', function () { return function () {\n" + before +
         "  console.log('" + line + "');\n} });\n";
}

// Launches the app with delegate as the application's delegate.
bool launch(const std::shared_ptr<AppDelegate>& delegate, const std::optional<Dictionary>& options = std::nullopt) {
  // The delegate is set on the shared application before the launch callback, as it would be in
  // the running app.
  auto application = UIApplication::sharedApplication();
  application->setDelegate(delegate);
  return delegate->applicationDidFinishLaunchingWithOptions(*application, options);
}

std::string machine() {
  utsname name;
  EXPECT_EQ(platform::uname(&name), 0);
  // The device's machine name from uname, which appears in the user agent's tail.
  return name.machine;
}

// Takes the app's delegate away when a test ends, so later tests start without it.
struct DelegateReset {
  ~DelegateReset() {
    // Clears the delegate and the session configuration provider, then runs the queued main-queue
    // work, so none of it reaches the next test.
    UIApplication::sharedApplication()->setDelegate(nullptr);
    setURLSessionConfigurationProvider(nullptr);
    test_support::pumpPending();
  }
};

}  // namespace

TEST(AppDelegateTest, LaunchBringsUpTheWindowAroundTheScriptViewAndRunsTheScriptAfterwards) {
  test_support::AppInstallation app;
  DelegateReset reset;
  test_support::DeviceProfileScope profile([](DeviceProfile& device) { device.screenSize = {414, 896}; });
  useScript(app, scriptPrinting("script ran"));
  test_support::LogCapture log;
  auto delegate = std::make_shared<AppDelegate>();
  // The registration count and the time in milliseconds are taken before launch, so the launch can
  // be shown to add one registration and to stamp a time between before and after.
  int registrations = SKAdNetwork::registrationCount();
  double before = Date::now().timeIntervalSince1970() * 1000;

  ASSERT_TRUE(launch(delegate));
  double after = Date::now().timeIntervalSince1970() * 1000;
  EXPECT_GE(AppDelegate::launchTime(), before);
  EXPECT_LE(AppDelegate::launchTime(), after);
  EXPECT_EQ(SKAdNetwork::registrationCount(), registrations + 1);
  EXPECT_EQ(BrazeManager::client(), nullptr) << "no key was stored by an earlier run";

  auto window = delegate->window;
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_FALSE(window->isHidden());
  EXPECT_EQ(window->frame(), UIScreen::mainScreen()->bounds());
  auto controller = std::dynamic_pointer_cast<veltaro::CustomViewController>(window->rootViewController());
  ASSERT_TRUE(controller);
  auto rootView = delegate->rootView();
  EXPECT_EQ(controller->view(), rootView);
  EXPECT_EQ(rootView->moduleName(), "qel");
  EXPECT_TRUE(rootView->backgroundColor()->isEqual(*UIColor::blackColor()));
  EXPECT_EQ(rootView->host()->launchOptions(), std::nullopt);
  EXPECT_TRUE(SplashScreen::isVisible()) << "the splash screen needs the key window made before it";
  EXPECT_FALSE(log.contains("script ran")) << "the script runs once the launch handler returned";
  EXPECT_FALSE(log.contains("no window")) << log.allText();

  // The script runs only after the launch handler has returned, so its line is awaited here.
  ASSERT_TRUE(log.waitForConsoleLine("script ran")) << log.allText();
  SplashScreen::hide();
}

TEST(AppDelegateTest, LaunchOptionsReachTheScriptHostAsReceivedAndAMissingScriptStopsLaunch) {
  test_support::AppInstallation app;
  DelegateReset reset;
  useScript(app, scriptPrinting("options launch"));
  auto delegate = std::make_shared<AppDelegate>();
  // Launch options should reach the script host exactly as given.
  Dictionary options{{UIApplicationLaunchOptionsURLKey, "veltaro://title/3"}};
  ASSERT_TRUE(launch(delegate, options));
  EXPECT_EQ(delegate->rootView()->host()->launchOptions(), options);
  SplashScreen::hide();

  // This bundle has no main.jsbundle, so launch must fail, make no window and log the home path.
  Bundle::setMain(std::make_shared<Bundle>(app.home()));
  test_support::LogCapture log;
  auto withoutScript = std::make_shared<AppDelegate>();
  EXPECT_FALSE(launch(withoutScript));
  EXPECT_EQ(withoutScript->window, nullptr);
  EXPECT_TRUE(log.contains("The script file main.jsbundle is missing from " + app.home())) << log.allText();
}

TEST(AppDelegateTest, SystemIsToldEveryOrientationButUpsideDownForEveryWindowUntilTheMaskChanges) {
  DelegateReset reset;
  auto delegate = std::make_shared<AppDelegate>();
  auto application = UIApplication::sharedApplication();
  application->setDelegate(delegate);
  auto first = std::make_shared<UIWindow>(CGRect::make(0, 0, 10, 10));
  // 30 is returned for any window, including null; after the landscape mask is set, 24 is
  // returned.
  EXPECT_EQ(application->supportedInterfaceOrientationsForWindow(first), 30u);
  EXPECT_EQ(application->supportedInterfaceOrientationsForWindow(nullptr), 30u);
  delegate->supportedOrientations = UIInterfaceOrientationMaskLandscape;
  EXPECT_EQ(application->supportedInterfaceOrientationsForWindow(first), 24u);
}

TEST(AppDelegateTest, UserAgentNamesTheBundleVersionDeviceMachineAndLocale) {
  test_support::AppInstallation app;
  test_support::DeviceProfileScope profile([](DeviceProfile& device) {
    device.model = "iPad";
    device.systemVersion = "16.1";
    device.localeIdentifier = "de_DE";
  });
  // The expected tail is model/system version, machine and locale.
  std::string tail = " (iPad/16.1; " + machine() + "; de_DE;)";
  struct Case {
    const char* info;  // the Info.plist's dict body
    std::string expected;
  };
  // Only a string CFBundleVersion is used; a missing key or an integer value leaves the version
  // empty.
  for (const Case& c : std::initializer_list<Case>{
           {"<key>CFBundleVersion</key><string>412</string>", "VELTARO/412" + tail},
           {"", "VELTARO/" + tail},
           {"<key>CFBundleVersion</key><integer>412</integer>", "VELTARO/" + tail},
       }) {
    std::ofstream(app.home() + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                              << c.info << "</dict></plist>\n";
    Bundle::setMain(std::make_shared<Bundle>(app.home()));
    EXPECT_EQ(AppDelegate::buildUserAgent(), c.expected) << c.info;
  }
}

TEST(AppDelegateTest, ScriptRequestsAfterLaunchCarryTheUserAgent) {
  test_support::AppInstallation app;
  DelegateReset reset;
  test_support::LoopbackServer server;
  // The server echoes back the request's user-agent header, which the script then logs.
  server.handle("GET", "/agent", [](const test_support::LoopbackRequest& request) {
    return test_support::LoopbackResponse{200, request.header("user-agent"), "text/plain", {}};
  });
  server.start();
  useScript(app, scriptPrinting("launched", "  fetch('" + server.url("/agent") +
                                                "').then(function (r) { return r.text(); })"
                                                ".then(function (agent) { console.log('agent ' + agent); });\n"));
  test_support::LogCapture log;
  ASSERT_TRUE(launch(std::make_shared<AppDelegate>()));
  EXPECT_TRUE(log.waitForConsoleLine("agent " + AppDelegate::buildUserAgent())) << log.allText();

  // Each session the host makes gets a configuration of its own with exactly that one header.
  auto first = makeScriptHostSessionConfiguration();
  auto second = makeScriptHostSessionConfiguration();
  EXPECT_NE(first, second);
  for (const auto& configuration : {first, second}) {
    EXPECT_EQ(configuration->httpAdditionalHeaders(), (HTTPHeaders{{"user-agent", AppDelegate::buildUserAgent()}}));
  }
}

TEST(AppDelegateTest, UserActivitiesAreAnsweredByTheLinkingModule) {
  DelegateReset reset;
  auto delegate = std::make_shared<AppDelegate>();
  auto application = UIApplication::sharedApplication();
  application->setDelegate(delegate);
  auto page = std::make_shared<NSUserActivity>("NSUserActivityTypeBrowsingWeb");
  page->setWebpageURL(URL::fromString("https://watch.veltaro.com/title/5"));
  // A web-browsing activity with a webpage URL is accepted; another activity type is refused, and
  // so is a URL opened by scheme.
  EXPECT_TRUE(application->continueUserActivity(page));
  EXPECT_FALSE(application->continueUserActivity(std::make_shared<NSUserActivity>("com.developer.app.details")));
  EXPECT_FALSE(application->openIncomingURL(*URL::fromString("veltaro://title/5"))) << "URLs by scheme are not handled";
}

TEST(AppDelegateTest, EngagementKeyAndUserGivenByTheScriptStartTheClientAtTheNextLaunch) {
  test_support::AppInstallation app;
  DelegateReset reset;
  auto center = UNUserNotificationCenter::currentNotificationCenter();
  test_support::LogCapture log;
  useScript(app, scriptPrinting("first launch done",
                                "  NativeModules.BrazeReactModule.setBrazeAppGroupKey('key-3a9');\n"
                                "  NativeModules.BrazeReactModule.changeUser('user-b71', false);\n"));
  {
    auto delegate = std::make_shared<AppDelegate>();
    ASSERT_TRUE(launch(delegate));
    ASSERT_TRUE(log.waitForConsoleLine("first launch done")) << log.allText();
    // The module stores on its own queue: wait until the user is on disk, where the next run looks.
    std::string plistPath = UserDefaults::standard()->plistPath();
    ASSERT_TRUE(test_support::pumpUntil(
        [&] { return UserDefaults(plistPath).string(BrazeManager::kUninitializedExternalIdKey).has_value(); }))
        << log.allText();
    // No client starts during the run that stores the key.
    EXPECT_EQ(BrazeManager::client(), nullptr);
    test_support::pumpPending();
    EXPECT_TRUE(center->authorizationRequests().empty()) << "no permission is asked without a client";
    SplashScreen::hide();
  }

  // On the next launch, the stored key and user start the client.
  app.relaunch();
  useScript(app, scriptPrinting("second launch done"));
  auto delegate = std::make_shared<AppDelegate>();
  ASSERT_TRUE(launch(delegate));
  auto client = BrazeManager::client();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->configuration().apiKey, "key-3a9");
  EXPECT_EQ(client->userId(), "user-b71");

  // Waits until notification permission has been asked and the device token has reached the
  // client.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !client->deviceTokens().empty(); }))
      << "permission asked, the app registered and the token reached the client";
  EXPECT_EQ(client->deviceTokens()[0], UIApplication::sharedApplication()->remoteNotificationDeviceToken());
  EXPECT_EQ(center->authorizationRequests(), std::vector<UNAuthorizationOptions>{71});

  std::optional<UIBackgroundFetchResult> result;
  // A notification carrying the engagement payload key is answered with newData.
  UIApplication::sharedApplication()->receiveRemoteNotification(
      {{kEngagementPayloadKey, Dictionary{{"campaign", "spring"}}}}, [&](UIBackgroundFetchResult fetched) { result = fetched; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, UIBackgroundFetchResult::newData);
  // Neither the key nor the user id may appear in the log.
  EXPECT_FALSE(log.contains("key-3a9")) << log.allText();
  EXPECT_FALSE(log.contains("user-b71")) << log.allText();
  SplashScreen::hide();
}
