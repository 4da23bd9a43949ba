/*
 * Implements the simulated running application. It is one process-wide instance, made once with a
 * random 32-byte device token, holding a mutex-guarded record of delegate, state, push
 * registration and opened URLs, plus calls that pass system events to the delegate. Registration
 * answers, URL-open completions and remote notifications are posted to the main queue, each block
 * holding the application so it lives until the block runs. Launch, termination, incoming URLs and
 * activities call the delegate at once. The delegate is copied out under the lock and called after
 * the lock is released, so it may call back into the application.
 */
#include "platform/UIKit/UIApplication.h"

#include <random>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/URLSessionDownloadTask.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {
namespace {

// A device token as the push service hands out: 32 bytes, fixed for the process.
Data makeDeviceToken() {
  // No seed is kept, so each process gets a new token. Each draw keeps only its low eight bits
  // after the cast.
  std::random_device source;
  std::vector<uint8_t> bytes(32);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(source());
  return Data(std::move(bytes));
}

}  // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  // A function-local static is created once, even with concurrent first calls. The pointer is
  // never deleted, so the instance outlives static destruction at exit.
  static auto* application = new std::shared_ptr<UIApplication>([] {
    auto made = std::make_shared<UIApplication>();
    // Set before the instance is shared with anyone, so no lock is needed here.
    made->deviceToken_ = makeDeviceToken();
    return made;
  }());
  return *application;
}

UIApplicationDelegatePtr UIApplication::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void UIApplication::setDelegate(UIApplicationDelegatePtr delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

UIApplicationState UIApplication::applicationState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

void UIApplication::registerForRemoteNotifications() {
  ErrorPtr error;
  {
    std::lock_guard lock(mutex_);
    // The error is read once and captured, so a later setRemoteNotificationRegistrationError does
    // not change an answer already posted. Registration counts as done only while no error is set.
    error = registrationError_;
    registeredForRemoteNotifications_ = !error;
  }
  auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
  DispatchQueue::main()->async([self, error] {
    // The delegate is looked up when the block runs, not when registration was asked for. With
    // none set then, the answer is dropped.
    auto delegate = self->delegate();
    if (!delegate) return;
    if (error) {
      delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(*self, error);
    } else {
      // remoteNotificationDeviceToken takes the lock itself; this block holds no lock, so that is
      // allowed.
      delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*self, self->remoteNotificationDeviceToken());
    }
  });
}

bool UIApplication::isRegisteredForRemoteNotifications() const {
  std::lock_guard lock(mutex_);
  return registeredForRemoteNotifications_;
}

void UIApplication::openURL(const URL& url, const Dictionary& options, OpenURLCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    openedURLs_.push_back(url.absoluteString());
  }
  // The completion always hears true, and only after the URL has been recorded.
  if (completion) DispatchQueue::main()->async([completion = std::move(completion)] { completion(true); });
}

UIInterfaceOrientationMask UIApplication::supportedInterfaceOrientationsForWindow(
    const std::shared_ptr<UIWindow>& window) {
  if (auto delegate = this->delegate()) {
    // An answered mask is returned as is, even an empty one. Only an unanswered (nullopt) result
    // falls through to the default.
    if (auto mask = delegate->applicationSupportedInterfaceOrientationsForWindow(*this, window)) return *mask;
  }
  return UIInterfaceOrientationMaskAllButUpsideDown;
}

std::shared_ptr<UIResponder> UIApplication::nextResponder() const {
  // Null when the delegate is not also a UIResponder, which ends the responder chain here.
  return std::dynamic_pointer_cast<UIResponder>(delegate());
}

void UIApplication::sendPresses(UIPressPhase phase, const UIPressSet& presses) {
  auto window = keyWindow();
  // Without a key window or with no presses, nothing is delivered and no event is made.
  if (!window || presses.empty()) return;
  // The top view controller gets the presses; the window itself is the fallback. Changed and
  // stationary both arrive as pressesChanged.
  std::shared_ptr<UIResponder> target = window->topViewController();
  if (!target) target = window;
  auto event = std::make_shared<UIPressesEvent>(presses);
  switch (phase) {
    case UIPressPhase::began:
      target->pressesBegan(presses, event);
      break;
    case UIPressPhase::changed:
    case UIPressPhase::stationary:
      target->pressesChanged(presses, event);
      break;
    case UIPressPhase::ended:
      target->pressesEnded(presses, event);
      break;
    case UIPressPhase::cancelled:
      target->pressesCancelled(presses, event);
      break;
  }
}

std::vector<std::string> UIApplication::openedURLs() const {
  std::lock_guard lock(mutex_);
  return openedURLs_;
}

void UIApplication::setRemoteNotificationRegistrationError(ErrorPtr error) {
  std::lock_guard lock(mutex_);
  registrationError_ = std::move(error);
}

Data UIApplication::remoteNotificationDeviceToken() const {
  std::lock_guard lock(mutex_);
  return deviceToken_;
}

void UIApplication::receiveRemoteNotification(Dictionary userInfo, UIApplicationDelegate::FetchCompletion completion) {
  auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
  DispatchQueue::main()->async([self, userInfo = std::move(userInfo), completion = std::move(completion)] {
    if (auto delegate = self->delegate()) {
      delegate->applicationDidReceiveRemoteNotification(*self, userInfo, completion);
    } else {
      // Without a delegate the completion is still called once, with noData, matching the
      // delegate's own default.
      completion(UIBackgroundFetchResult::noData);
    }
  });
}

bool UIApplication::openIncomingURL(const URL& url, const Dictionary& options) {
  auto delegate = this->delegate();
  if (!delegate) return false;
  // A delegate that does not answer (nullopt) counts as declining the URL.
  return delegate->applicationOpenURL(*this, url, options).value_or(false);
}

bool UIApplication::continueUserActivity(const NSUserActivityPtr& activity,
                                         UIApplicationDelegate::RestorationHandler restorationHandler) {
  auto delegate = this->delegate();
  if (!delegate) return false;
  // An empty handler becomes a no-op, so the delegate may call it without checking.
  if (!restorationHandler) restorationHandler = [](std::vector<NSObjectPtr>) {};
  return delegate->applicationContinueUserActivity(*this, activity, std::move(restorationHandler));
}

bool UIApplication::finishLaunching(const std::optional<Dictionary>& launchOptions) {
  auto delegate = this->delegate();
  // No delegate counts as a successful launch. The state becomes active and didBecomeActive is
  // sent even when the delegate answers false.
  bool launched = delegate ? delegate->applicationDidFinishLaunchingWithOptions(*this, launchOptions) : true;
  {
    std::lock_guard lock(mutex_);
    state_ = UIApplicationState::active;
  }
  if (delegate) delegate->applicationDidBecomeActive(*this);
  return launched;
}

void UIApplication::terminate() {
  {
    std::lock_guard lock(mutex_);
    // The state changes before the delegate hears anything, so applicationState already reads
    // background inside these callbacks.
    state_ = UIApplicationState::background;
  }
  if (auto delegate = this->delegate()) {
    delegate->applicationWillResignActive(*this);
    delegate->applicationDidEnterBackground(*this);
    delegate->applicationWillTerminate(*this);
  }
  // Stopping the main run loop ends the run in UIApplicationMain, which then returns.
  RunLoop::main().stop();
}

int UIApplicationMain(int argc, char** argv, std::function<UIApplicationDelegatePtr()> makeDelegate) {
  // Before anything writes: what a killed run's atomic writes and downloads left behind goes.
  auto& files = FileManager::defaultManager();
  files.removeStaleTemporaryFiles(files.homeDirectory());
  URLSessionDownloadTask::removeLeftoverFiles();
  auto application = UIApplication::sharedApplication();
  application->setDelegate(makeDelegate ? makeDelegate() : nullptr);
  // Queued rather than called, so launching runs only once the run loop below starts serving the
  // main queue.
  DispatchQueue::main()->async([application] { application->finishLaunching(); });
  RunLoop::main().run();
  return 0;
}

}  // namespace platform
