/*
 * Tests the shared application's life cycle through a recording delegate. It covers launching and
 * terminating through UIApplicationMain, launch-time removal of leftover temporary files, remote
 * notification registration, URL opening, orientation limits and press routing. Each test builds
 * an ApplicationFixture, which installs a fresh delegate. On exit the fixture removes the
 * delegate, clears any injected registration error, turns the device back to portrait and serves
 * pending main-queue work.
 */
#include "platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/FileManager.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;

namespace {

// Records each callback in the order it arrives and answers orientation queries from mask. The
// mask starts landscape-only, so a window first shown with it cannot take portrait.
class RecordingApplicationDelegate : public UIResponder, public UIApplicationDelegate {
 public:
  std::vector<std::string> messages;
  std::optional<Data> token;
  ErrorPtr registrationError;
  UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskLandscape;
  UIPressSet pressesReachingDelegate;
  bool quitWhenActive = false;

  bool applicationDidFinishLaunchingWithOptions(UIApplication&, const std::optional<Dictionary>& options) override {
    messages.push_back(options ? "launch with options" : "launch");
    return true;
  }
  void applicationDidBecomeActive(UIApplication& application) override {
    messages.push_back("active");
    // Termination is posted to the main queue instead of being called inline, so it runs after the
    // activation callback has returned and lets UIApplicationMain return.
    if (quitWhenActive) DispatchQueue::main()->async([&application] { application.terminate(); });
  }
  void applicationWillTerminate(UIApplication&) override { messages.push_back("terminate"); }
  std::optional<UIInterfaceOrientationMask> applicationSupportedInterfaceOrientationsForWindow(
      UIApplication&, const std::shared_ptr<UIWindow>&) override {
    return mask;
  }
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const Data& deviceToken) override {
    token = deviceToken;
  }
  void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const ErrorPtr& error) override {
    registrationError = error;
  }
  // Keeps the last began presses that travelled up the responder chain as far as the delegate.
  void pressesBegan(const UIPressSet& presses, const UIPressesEventPtr&) override { pressesReachingDelegate = presses; }
};

// Installs a recording delegate on the shared application for one test.
struct ApplicationFixture {
  std::shared_ptr<UIApplication> application = UIApplication::sharedApplication();
  std::shared_ptr<RecordingApplicationDelegate> delegate = std::make_shared<RecordingApplicationDelegate>();
  ApplicationFixture() { application->setDelegate(delegate); }
  ~ApplicationFixture() {
    application->setDelegate(nullptr);
    application->setRemoteNotificationRegistrationError(nullptr);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::portrait);
    test_support::pumpPending();
  }
};

}  // namespace

TEST(UIApplicationTest, MainLaunchesOnTheMainQueueAndRunsUntilTerminated) {
  ApplicationFixture fixture;
  fixture.delegate->quitWhenActive = true;
  // UIApplicationMain returns 0 once terminate runs. The delegate must have heard launch, active
  // and terminate in that order, and the application must be left in the background state.
  EXPECT_EQ(UIApplicationMain(0, nullptr, [&] { return fixture.delegate; }), 0);
  EXPECT_EQ(fixture.delegate->messages, (std::vector<std::string>{"launch", "active", "terminate"}));
  EXPECT_EQ(fixture.application->applicationState(), UIApplicationState::background);
}

TEST(UIApplicationTest, LaunchRemovesWhatAKilledRunsAtomicWritesAndDownloadsLeftInTheHome) {
  test_support::TemporaryHome home;
  auto& files = FileManager::defaultManager();
  const std::string preferences = home.path() + "/Library/Preferences";
  ASSERT_EQ(files.createDirectory(preferences, true), nullptr);
  // A real preferences file sits beside a hidden atomic-write leftover named after it with a .tmp-
  // suffix. Launch must remove only the leftover.
  for (const char* name : {"app.plist", ".app.plist.tmp-Ab12Cd"}) {
    ASSERT_EQ(files.write(preferences + "/" + name, Data::fromString("contents"), false), nullptr);
  }
  const std::string temporary = files.temporaryDirectory().path();
  // A download part named Download_ with a UUID and .tmp must be removed, while an unrelated .tmp
  // file is kept.
  for (const char* name : {"Download_0F8FAD5B-D9CB-469F-A165-70867728950E.tmp", "kept.tmp"}) {
    ASSERT_EQ(files.write(temporary + "/" + name, Data::fromString("part of a segment"), false), nullptr);
  }
  ApplicationFixture fixture;
  fixture.delegate->quitWhenActive = true;

  EXPECT_EQ(UIApplicationMain(0, nullptr, [&] { return fixture.delegate; }), 0);
  EXPECT_EQ(files.contentsOfDirectory(preferences), std::vector<std::string>{"app.plist"});
  EXPECT_EQ(files.contentsOfDirectory(temporary), std::vector<std::string>{"kept.tmp"});
}

TEST(UIApplicationTest, LaunchLeavesTheFilesOfATemporaryDirectoryThatIsALink) {
  test_support::TemporaryHome home;
  auto& files = FileManager::defaultManager();
  const std::string shared = home.outsideFolder() + "/tmp";
  const std::vector<std::string> names = {".app.plist.tmp-Ab12Cd", "Download_0F8FAD5B-D9CB-469F-A165-70867728950E.tmp"};
  ASSERT_EQ(files.createDirectory(shared, true), nullptr);
  for (const auto& name : names) ASSERT_EQ(files.write(shared + "/" + name, Data::fromString("theirs"), false), nullptr);
  // The home's tmp is made a symbolic link to a folder outside the home. Launch must then leave
  // every file there untouched and log why it skipped them.
  std::filesystem::create_directory_symlink(shared, home.path() + "/tmp");
  ApplicationFixture fixture;
  fixture.delegate->quitWhenActive = true;
  test_support::LogCapture log;

  EXPECT_EQ(UIApplicationMain(0, nullptr, [&] { return fixture.delegate; }), 0);
  EXPECT_EQ(files.contentsOfDirectory(shared), names);
  EXPECT_TRUE(log.contains("leaving the files in " + home.path() + "/tmp: it is reached through a symbolic link"))
      << log.allText();
}

TEST(UIApplicationTest, RemoteNotificationRegistrationAnswersWithTheTokenOrTheError) {
  ApplicationFixture fixture;
  fixture.application->registerForRemoteNotifications();
  ASSERT_TRUE(test_support::pumpUntil([&] { return fixture.delegate->token.has_value(); }));
  // A successful registration delivers a 32-byte token, the same one the application reports as
  // its own.
  EXPECT_EQ(fixture.delegate->token->size(), 32u);
  EXPECT_EQ(*fixture.delegate->token, fixture.application->remoteNotificationDeviceToken());
  EXPECT_TRUE(fixture.application->isRegisteredForRemoteNotifications());

  // An injected error makes the next registration fail, and the application then reports that it
  // is not registered.
  fixture.application->setRemoteNotificationRegistrationError(Error::make("NSCocoaErrorDomain", 3010));
  fixture.application->registerForRemoteNotifications();
  ASSERT_TRUE(test_support::pumpUntil([&] { return fixture.delegate->registrationError != nullptr; }));
  EXPECT_FALSE(fixture.application->isRegisteredForRemoteNotifications());
}

TEST(UIApplicationTest, UnansweredURLOpenIsNotHandled) {
  ApplicationFixture fixture;
  // The recording delegate has no handler for opening URLs, so the application reports the URL as
  // not handled.
  EXPECT_FALSE(fixture.application->openIncomingURL(*URL::fromString("veltaro://title/1")));
}

TEST(UIApplicationTest, InterfaceTurnsOnlyToOrientationsTheDelegateAllows) {
  ApplicationFixture fixture;
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  window->setRootViewController(std::make_shared<UIViewController>());
  window->makeKeyAndVisible();
  EXPECT_EQ(window->interfaceOrientation(), UIInterfaceOrientation::landscapeLeft)
      << "portrait is not allowed, so the first landscape is taken";

  // Once the mask allows portrait, the interface follows a device turn to portrait after the main
  // loop runs.
  fixture.delegate->mask = UIInterfaceOrientationMaskAllButUpsideDown;
  UIDevice::currentDevice()->setOrientation(UIDeviceOrientation::portrait);
  ASSERT_TRUE(test_support::pumpUntil([&] { return window->interfaceOrientation() == UIInterfaceOrientation::portrait; }));

  // Under a portrait-only mask, a key-value orientation change leaves the interface in portrait.
  // Setting an unknown key throws invalid_argument.
  fixture.delegate->mask = UIInterfaceOrientationMaskPortrait;
  UIDevice::currentDevice()->setValueForKey(Value(3), "orientation");
  test_support::pumpPending();
  EXPECT_EQ(window->interfaceOrientation(), UIInterfaceOrientation::portrait);
  EXPECT_THROW(UIDevice::currentDevice()->setValueForKey(Value(1), "brightness"), std::invalid_argument);
}

TEST(UIApplicationTest, UnhandledPressesTravelFromTheTopControllerToTheDelegate) {
  ApplicationFixture fixture;
  auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  window->setRootViewController(std::make_shared<UIViewController>());
  window->makeKeyAndVisible();
  auto key = std::make_shared<UIKey>("a", "a", 0, UIKeyboardHIDUsage::keyboardA);
  // The plain root controller does not handle the press, so it passes up from the top controller
  // and the delegate receives the single press.
  fixture.application->sendPresses(UIPressPhase::began, {UIPress::withKey(UIPressPhase::began, key)});
  ASSERT_EQ(fixture.delegate->pressesReachingDelegate.size(), 1u);
  EXPECT_EQ(fixture.delegate->pressesReachingDelegate[0]->key()->characters(), "a");
}
