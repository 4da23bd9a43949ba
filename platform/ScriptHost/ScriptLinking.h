#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/NSUserActivity.h"
#include "platform/Foundation/URL.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"
#include "platform/UIKit/UIApplicationDelegate.h"

namespace platform {

class UIApplication;

// Passes the URLs and user activities that open the app to the script layer, as "url" events with
// {"url": the URL's text}; "getInitialURL" answers the URL of the launch options, or null.
class ScriptLinking : public ScriptEventEmitter {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods();
  std::vector<std::string> supportedEventNames() const override;

  // Hands url to the script layer; answers true.
  static bool forwardOpenURL(UIApplication& application, const URL& url, const Dictionary& options);
  // Hands the activity's web page URL to the script layer; answers whether it had one. Nothing is
  // restored, so the restoration handler is not called.
  static bool forwardUserActivity(UIApplication& application, const NSUserActivityPtr& activity,
                                  UIApplicationDelegate::RestorationHandler restorationHandler);

  // Resolves the URL the app was launched with, or null.
  void getInitialURL(PromiseResolver resolve, PromiseRejecter reject);

 protected:
  void startObservingEvents() override;
  void stopObservingEvents() override;
};

}  // namespace platform
