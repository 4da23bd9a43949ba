#pragma once

#include <string>

#include "platform/Foundation/Bundle.h"
#include "tests/support/TemporaryHome.h"

namespace test_support {

// A fresh installation of the app for one test: an empty home, the app's resources as the main
// bundle, notification permission not asked yet and none of the app's process-wide state. relaunch()
// starts the app's process state again over the same home, as a second run of the app.
class AppInstallation {
 public:
  AppInstallation();
  ~AppInstallation();
  AppInstallation(const AppInstallation&) = delete;
  AppInstallation& operator=(const AppInstallation&) = delete;

  const std::string& home() const { return home_.path(); }
  void relaunch();

 private:
  TemporaryHome home_;
  platform::BundlePtr previousBundle_;
};

}  // namespace test_support
