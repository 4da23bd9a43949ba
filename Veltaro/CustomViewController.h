#pragma once

#include <memory>
#include <string>

#include "platform/UIKit/UIViewController.h"

namespace veltaro {

// The window's root controller: answers the status-bar and home-indicator questions from two flags
// and turns hardware key presses into script events. Used on the main thread only.
class CustomViewController : public platform::UIViewController {
 public:
  bool homeIndicatorHidden = false;
  bool statusBarHidden = false;

  bool prefersHomeIndicatorAutoHidden() const override { return homeIndicatorHidden; }
  bool prefersStatusBarHidden() const override { return statusBarHidden; }
  std::shared_ptr<platform::UIViewController> childViewControllerForHomeIndicatorAutoHidden() const override {
    return nullptr;
  }

  // Key presses stop here: they reach the script layer and no other responder.
  void pressesBegan(const platform::UIPressSet& presses, const platform::UIPressesEventPtr& event) override;
  void pressesEnded(const platform::UIPressSet& presses, const platform::UIPressesEventPtr& event) override;

  // Hands the key of each press, in order, to the keyboard manager with action.
  static void handlePresses(const platform::UIPressSet& presses, const std::string& action);
};

}  // namespace veltaro
