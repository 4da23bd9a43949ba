/*
 * Tests the root view that loads a script bundle into a new host and runs the registered root
 * component inside it. Also covered are linking, which passes the launch URL, opened URLs and
 * browsing activities to the script, the splash screen's module, and the lookup of the top
 * presented view controller. Bundles are written into a temporary home folder and console output
 * is read through log capture. The main loop is pumped until the expected views or log lines
 * appear.
 */
#include "platform/ScriptHost/ScriptRootView.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Foundation/FileManager.h"
#include "platform/ScriptHost/ScriptLinking.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/ScriptHost/TopPresentedViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using test_support::LogCapture;
using test_support::pumpUntil;

namespace {

class ProbeViewManager : public ScriptViewManager {
 public:
  // Makes a plain UIView for each ProbeView that the script creates.
  std::shared_ptr<UIView> makeModuleView() override { return std::make_shared<UIView>(); }
};
SCRIPT_REGISTER_MODULE(ProbeViewManager);

std::string writeFile(const std::string& folder, const std::string& name, const std::string& text) {
  std::string path = folder + "/" + name;
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned; a failed write is not reported.
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(ScriptRootViewTest, BundleRunsAfterTheLaunchHandlerThenTheRootComponentDrawsInTheView) {
  test_support::TemporaryHome home;
  LogCapture log;
  std::string bundle = writeFile(home.path(), "main.jsbundle",
                                 "console.log('bundle ran');\n"
                                 "AppRegistry.registerComponent('qel', function () {\n"
                                 "  return function (parameters) {\n"
                                 "    console.log('qel ' + JSON.stringify(parameters.initialProps));\n"
                                 "    var tag = UIManager.createView('ProbeView', { hidden: true });\n"
                                 "    UIManager.setFrame(tag, { x: 0, y: 0, width: 10, height: 20 });\n"
                                 "    UIManager.addChild(parameters.rootTag, tag);\n"
                                 "  };\n"
                                 "});\n");
  // The sync on the script queue that follows finds no console line yet, which shows the bundle
  // runs only after this launch call has returned.
  auto view = ScriptRootView::make(URL::fileURLWithPath(bundle), "qel", Dictionary{{"user", "ada"}}, std::nullopt);
  view->host()->scriptQueue()->sync([] {});
  EXPECT_TRUE(log.consoleLines().empty()) << "the script ran inside the launch handler";

  // The dictionary given to make reaches the component as initialProps, and the bundle's top-level
  // log line comes before it.
  ASSERT_TRUE(log.waitForConsoleLine("qel {\"user\":\"ada\"}")) << log.allText();
  EXPECT_EQ(log.consoleLines().front(), "bundle ran");
  ASSERT_TRUE(pumpUntil([&] { return view->subviews().size() == 1; }));
  EXPECT_TRUE(view->subviews()[0]->isHidden());
  // The created view sits under the root tag with the hidden flag and the frame the script set on
  // it.
  EXPECT_EQ(view->subviews()[0]->frame(), CGRect::make(0, 0, 10, 20));
  EXPECT_EQ(view->host()->viewForScriptTag(view->rootTag()), view);
}

TEST(ScriptRootViewTest, MissingOrEmptyBundleIsLoggedAndTheHostRunsWithoutScript) {
  test_support::TemporaryHome home;
  const std::string empty = home.path() + "/empty.jsbundle";
  ASSERT_EQ(platform::FileManager::defaultManager().write(empty, platform::Data(), false), nullptr);
  // A missing path and a folder both fail to read, and a zero-length file is reported as empty; in
  // every case the host still starts.
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/main.jsbundle", "Could not read the script file /nonexistent/main.jsbundle."},
      {home.path(), "Could not read the script file " + home.path() + "."},
      {empty, "The script file " + empty + " is empty."},
  };
  for (const auto& [path, message] : cases) {
    LogCapture log;
    auto view = ScriptRootView::make(URL::fileURLWithPath(path), "qel", std::nullopt, std::nullopt);
    test_support::pumpPending();
    EXPECT_TRUE(log.contains(message)) << log.allText();
    EXPECT_TRUE(view->host()->isStarted()) << path;
  }
}

TEST(ScriptRootViewTest, LinkingPassesOpenedURLsAndActivitiesToTheScript) {
  LogCapture log;
  auto host = ScriptHost::make();
  // getInitialURL resolves with this launch option's URL.
  host->setLaunchOptions(Dictionary{{UIApplicationLaunchOptionsURLKey, "veltaro://start"}});
  test_support::ScriptHostDriver driver(host);
  ASSERT_TRUE(driver.evaluate(
      "new NativeEventEmitter(NativeModules.ScriptLinking).addListener('url', function (e) { console.log('url ' + e.url); });"
      "NativeModules.ScriptLinking.getInitialURL().then(function (url) { console.log('initial ' + url); });"));
  EXPECT_TRUE(log.waitForConsoleLine("initial veltaro://start")) << log.allText();
  auto linking = host->module<ScriptLinking>("ScriptLinking");
  // Waits until the script's url listener is registered on the module, since forwarding before
  // that would find no listener.
  ASSERT_TRUE(pumpUntil([&] { return linking->listenerCount() == 1; }));

  auto& application = *UIApplication::sharedApplication();
  // An opened URL is sent to the script as a url event, and the call returns true.
  EXPECT_TRUE(ScriptLinking::forwardOpenURL(application, *URL::fromString("veltaro://title/42"), {}));
  EXPECT_TRUE(log.waitForConsoleLine("url veltaro://title/42")) << log.allText();

  auto browsing = std::make_shared<NSUserActivity>("NSUserActivityTypeBrowsingWeb");
  browsing->setWebpageURL(URL::fromString("https://veltaro.example/title/7"));
  // A browsing-web activity forwards its webpage URL as a url event; an activity of another type
  // is not handled and returns false.
  EXPECT_TRUE(ScriptLinking::forwardUserActivity(application, browsing, nullptr));
  EXPECT_TRUE(log.waitForConsoleLine("url https://veltaro.example/title/7")) << log.allText();
  EXPECT_FALSE(ScriptLinking::forwardUserActivity(application, std::make_shared<NSUserActivity>("other"), nullptr));
}

// The splash screen's module is registered from an object file nothing else refers to: this shows
// the layer's archive is linked whole.
TEST(ScriptRootViewTest, ScriptHidesTheSplashScreenThroughItsModule) {
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  window->makeKeyAndVisible();
  showSplashScreen();
  EXPECT_TRUE(SplashScreen::isVisible());
  ASSERT_EQ(window->subviews().size(), 1u);
  // The splash screen is the window's only subview and covers its whole bounds.
  EXPECT_EQ(window->subviews()[0]->frame(), window->bounds());

  test_support::ScriptHostDriver driver;
  // The call is made by module name and must not be refused; hiding removes the splash view from
  // the window.
  auto call = driver.callAndWait("SplashScreen", "hide");
  EXPECT_FALSE(call->refusal().has_value()) << *call->refusal();
  EXPECT_FALSE(SplashScreen::isVisible());
  EXPECT_TRUE(window->subviews().empty());
}

TEST(ScriptRootViewTest, TopPresentedViewControllerFollowsPresentationsToTheLastNotBeingDismissed) {
  // No key window has been made yet, so there is no top controller.
  EXPECT_EQ(topPresentedViewController(), nullptr);
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  EXPECT_EQ(topPresentedViewController(), root);

  auto sheet = std::make_shared<UIViewController>();
  auto alert = std::make_shared<UIViewController>();
  root->presentViewController(sheet, false);
  sheet->presentViewController(alert, false);
  EXPECT_EQ(topPresentedViewController(), alert);

  // An animated dismissal marks the alert as being dismissed, so the lookup skips it at once and
  // keeps skipping it after pumping.
  alert->dismissViewControllerAnimated(true);
  EXPECT_TRUE(alert->isBeingDismissed());
  EXPECT_EQ(topPresentedViewController(), sheet);
  test_support::pumpPending();
  EXPECT_EQ(topPresentedViewController(), sheet);
}
