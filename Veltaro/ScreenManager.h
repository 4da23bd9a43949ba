#pragma once

#include <vector>

#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptModule.h"
#include "platform/UIKit/UIInterfaceOrientation.h"

namespace veltaro {

// Full screen, the status bar, rotation and the landscape lock, for the script layer. Its methods run
// on the host's queue for it and wait for each main-queue step, so they must not run on the main queue.
class ScreenManager : public platform::ScriptModule {
 public:
  static constexpr platform::UIInterfaceOrientationMask kPortrait = 2;
  static constexpr platform::UIInterfaceOrientationMask kLandscape = 24;
  static constexpr platform::UIInterfaceOrientationMask kAllButUpsideDown = 30;

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // Hides the status bar and the home indicator and resolves null; rejects "TODO" when no screen is shown.
  void enterFullscreen(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Shows the status bar and the home indicator and resolves null; rejects "TODO" when no screen is shown.
  void exitFullscreen(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Shows the status bar and resolves null.
  void showStatusBar(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Hides the status bar and resolves null.
  void hideStatusBar(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Turns to landscape from portrait, else to portrait (a landscape lock turning with it), and resolves null.
  void rotateScreen(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Asks for portrait (a landscape lock still holds the interface) and resolves null.
  void rotateToPortrait(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Takes landscape only, turns to it and resolves null.
  void lockLandscape(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Takes every orientation but upside down again and resolves null.
  void unlockRotation(platform::PromiseResolver resolve, platform::PromiseRejecter reject);

  // Main queue: hides or shows the home indicator and the status bar of the root controller.
  static void setFullscreen(bool hidden, const platform::PromiseResolver& resolve,
                            const platform::PromiseRejecter& reject);
  // Main queue: hides or shows the status bar of the root controller, when it is there.
  static void setStatusBarHidden(bool hidden);
  // Main queue: whether the interface (from 16 on) or else the device is upright.
  static bool isPortrait();
  // Main queue: asks the scene (from 16 on) or else the device to turn to mask.
  static void requestOrientation(platform::UIInterfaceOrientationMask mask);
  // Main queue: the mask the app delegate answers to the system, and the interface follows it.
  static void setSupportedOrientations(platform::UIInterfaceOrientationMask mask);

 private:
  bool _orientationLocked = false;  // method queue only
};

}  // namespace veltaro
