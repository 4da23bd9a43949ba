/*
 * Runs the script layer's screen commands on the module's method queue and sends every UIKit step
 * to the main queue through onMain, which waits for each step, so steps run in order and finish
 * before the promise settles. The static helpers do the main-queue work. Each one looks up the
 * root controller again through the top presented view controller. A landscape lock is recorded in
 * _orientationLocked on the method queue. Only rotateScreen reads it, to decide whether the
 * supported mask must follow the new orientation.
 */
#include "Veltaro/ScreenManager.h"

#include <memory>

#include "Veltaro/AppDelegate.h"
#include "Veltaro/CustomViewController.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/TopPresentedViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIWindow.h"

namespace veltaro {

using namespace platform;

namespace {

// Null when nothing is presented or the top controller is not a CustomViewController, so the
// helpers below then do nothing, or reject in setFullscreen.
std::shared_ptr<CustomViewController> rootController() {
  return std::dynamic_pointer_cast<CustomViewController>(topPresentedViewController());
}

// From 16.0 on, the scene's geometry is used instead of the device's orientation value.
bool hasWindowGeometry() { return UIDevice::currentDevice()->isSystemVersionAtLeast("16.0"); }

// The scene of the root controller's window, when there is one.
UIWindowScenePtr rootControllerScene() {
  auto controller = rootController();
  auto window = controller ? controller->view()->window() : nullptr;
  return window ? window->windowScene() : nullptr;
}

// Blocks the calling queue until work has run on the main queue; called from the main queue it
// would never return.
void onMain(const DispatchQueue::Work& work) { DispatchQueue::main()->sync(work); }

}  // namespace

SCRIPT_REGISTER_MODULE(ScreenManager);

std::vector<ScriptMethodDescriptor> ScreenManager::scriptMethods() {
  return {
      exportScriptMethod("enterFullscreen:rejecter:", &ScreenManager::enterFullscreen),
      exportScriptMethod("exitFullscreen:rejecter:", &ScreenManager::exitFullscreen),
      exportScriptMethod("showStatusBar:rejecter:", &ScreenManager::showStatusBar),
      exportScriptMethod("hideStatusBar:rejecter:", &ScreenManager::hideStatusBar),
      exportScriptMethod("rotateScreen:rejecter:", &ScreenManager::rotateScreen),
      exportScriptMethod("rotateToPortrait:rejecter:", &ScreenManager::rotateToPortrait),
      exportScriptMethod("lockLandscape:rejecter:", &ScreenManager::lockLandscape),
      exportScriptMethod("unlockRotation:rejecter:", &ScreenManager::unlockRotation),
  };
}

void ScreenManager::enterFullscreen(PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("enterFullScreen");
  // The lambda borrows resolve and reject by reference, which holds only because sync returns
  // after the block has run.
  onMain([&] { setFullscreen(true, resolve, reject); });
}

void ScreenManager::exitFullscreen(PromiseResolver resolve, PromiseRejecter reject) {
  NSLog("exitFullScreen");
  onMain([&] { setFullscreen(false, resolve, reject); });
}

void ScreenManager::showStatusBar(PromiseResolver resolve, PromiseRejecter) {
  onMain([] { setStatusBarHidden(false); });
  resolve(nullptr);
}

void ScreenManager::hideStatusBar(PromiseResolver resolve, PromiseRejecter) {
  onMain([] { setStatusBarHidden(true); });
  resolve(nullptr);
}

void ScreenManager::rotateScreen(PromiseResolver resolve, PromiseRejecter) {
  // When isPortrait answers false, for any orientation value it does not count as portrait, the
  // target is portrait.
  UIInterfaceOrientationMask target = DispatchQueue::main()->sync([] { return isPortrait(); }) ? kLandscape
                                                                                              : kPortrait;
  // A lock moves to the new orientation and stays on.
  if (_orientationLocked) onMain([target] { setSupportedOrientations(target); });
  // Unlocked, the delegate's mask is already kAllButUpsideDown, which includes both targets, so
  // only the request is needed.
  onMain([target] { requestOrientation(target); });
  resolve(nullptr);
}

void ScreenManager::rotateToPortrait(PromiseResolver resolve, PromiseRejecter) {
  onMain([] { requestOrientation(kPortrait); });
  resolve(nullptr);
}

void ScreenManager::lockLandscape(PromiseResolver resolve, PromiseRejecter) {
  // The mask is set to landscape before the request, so the requested orientation is one the
  // delegate already answers.
  onMain([] { setSupportedOrientations(kLandscape); });
  onMain([] { requestOrientation(kLandscape); });
  // Set only after both main-queue steps have returned; rotateToPortrait leaves the flag as it is.
  _orientationLocked = true;
  resolve(nullptr);
}

void ScreenManager::unlockRotation(PromiseResolver resolve, PromiseRejecter) {
  // Asks for no orientation, so the interface is not turned by this call.
  onMain([] { setSupportedOrientations(kAllButUpsideDown); });
  _orientationLocked = false;
  resolve(nullptr);
}

void ScreenManager::setFullscreen(bool hidden, const PromiseResolver& resolve, const PromiseRejecter& reject) {
  auto controller = rootController();
  if (!controller) {
    reject("TODO", "view controller was nil");
    return;
  }
  controller->homeIndicatorHidden = hidden;
  controller->setNeedsUpdateOfHomeIndicatorAutoHidden();
  NSLog(hidden ? "hideStatusBar" : "showStatusBar");
  if (auto again = rootController()) {
    again->statusBarHidden = hidden;
    again->setNeedsStatusBarAppearanceUpdate();
  }
  resolve(nullptr);
}

void ScreenManager::setStatusBarHidden(bool hidden) {
  NSLog(hidden ? "hideStatusBar" : "showStatusBar");
  // With no root controller the status bar is left as it is, and the caller still resolves null.
  if (auto controller = rootController()) {
    controller->statusBarHidden = hidden;
    controller->setNeedsStatusBarAppearanceUpdate();
  }
}

bool ScreenManager::isPortrait() {
  // The device's value stands before 16.0, or when the root controller has no window scene.
  int64_t orientation = static_cast<int64_t>(UIDevice::currentDevice()->orientation());
  if (hasWindowGeometry()) {
    if (auto scene = rootControllerScene()) {
      orientation = static_cast<int64_t>(scene->effectiveGeometry().interfaceOrientation);
    }
  }
  // Only the raw values 1 and 2 count as portrait; any other value gives false.
  return orientation == 1 || orientation == 2;
}

void ScreenManager::requestOrientation(UIInterfaceOrientationMask mask) {
  if (hasWindowGeometry()) {
    // From 16.0 on, a missing scene drops the request; the device fallback below is not used then.
    if (auto scene = rootControllerScene()) scene->requestGeometryUpdate({mask});
    return;
  }
  // Sets the device's orientation key directly: 1 for kPortrait, 3 for any other mask.
  UIDevice::currentDevice()->setValueForKey(Value(int64_t{mask == kPortrait ? 1 : 3}), "orientation");
}

void ScreenManager::setSupportedOrientations(UIInterfaceOrientationMask mask) {
  auto delegate = std::dynamic_pointer_cast<AppDelegate>(UIApplication::sharedApplication()->delegate());
  // Without the app's AppDelegate nothing changes, not even the stored mask.
  if (!delegate) return;
  delegate->supportedOrientations = mask;
  if (hasWindowGeometry()) {
    // The interface rereads the mask through the root controller from 16.0 on, and through a
    // rotation attempt before that.
    if (auto controller = rootController()) controller->setNeedsUpdateOfSupportedInterfaceOrientations();
  } else {
    UIViewController::attemptRotationToDeviceOrientation();
  }
}

}  // namespace veltaro
