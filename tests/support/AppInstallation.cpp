/*
 * Wraps one test in an installation of the app. The constructor saves the current main bundle,
 * installs the app's resources, resets notifications and clears process-wide app state. relaunch()
 * and the destructor first serve pending main-loop work so queued callbacks still meet the state
 * they expect; the destructor then restores the saved bundle.
 */
#include "tests/support/AppInstallation.h"

#include "Veltaro/BrazeManager.h"
#include "Veltaro/BrazeReactModule.h"
#include "Veltaro/IOSStorage.h"
#include "platform/Engagement/InAppMessagePresenter.h"
#include "platform/UserNotifications/UNUserNotificationCenter.h"
#include "tests/support/MainLoop.h"

namespace test_support {
namespace {

// Clears the app's shared storage, engagement state and animated-image provider; called on setup,
// relaunch and teardown.
void forgetAppProcessState() {
  veltaro::IOSStorage::resetShared();
  veltaro::BrazeManager::resetProcessState();
  veltaro::BrazeReactModule::resetProcessState();
  platform::InAppMessagePresenter::setAnimatedImageViewProvider({});
}

}  // namespace

AppInstallation::AppInstallation() : previousBundle_(platform::Bundle::main()) {
  platform::Bundle::setMain(std::make_shared<platform::Bundle>(VELTARO_SOURCE_DIR "/Veltaro/Resources"));
  platform::UNUserNotificationCenter::currentNotificationCenter()->reset();
  forgetAppProcessState();
}

AppInstallation::~AppInstallation() {
  pumpPending();
  forgetAppProcessState();
  platform::UNUserNotificationCenter::currentNotificationCenter()->reset();
  platform::Bundle::setMain(previousBundle_);
}

void AppInstallation::relaunch() {
  pumpPending();
  home_.relaunch();
  forgetAppProcessState();
}

}  // namespace test_support
