#pragma once

#include "platform/ScriptHost/ScriptModule.h"

namespace platform {

// The script layer's hold on the splash screen: "SplashScreen.hide" and "SplashScreen.show", run on
// the main queue.
class SplashScreenModule : public ScriptModule {
 public:
  static std::string scriptModuleName() { return "SplashScreen"; }
  static std::vector<ScriptMethodDescriptor> scriptMethods();
  std::shared_ptr<DispatchQueue> moduleMethodQueue() override { return DispatchQueue::main(); }

  // Takes the launch image off the window.
  void hide();
  // Puts the launch image back over the window.
  void show();
};

}  // namespace platform
