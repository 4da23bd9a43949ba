/*
 * Gives one shared screen object and reads size and scale from the current device profile at every
 * call, so nothing is cached.
 */
#include "platform/UIKit/UIScreen.h"

#include "platform/Device/DeviceProfile.h"

namespace platform {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  // The heap pointer is never freed, so the screen survives static destruction at exit.
  static auto* screen = new std::shared_ptr<UIScreen>(std::make_shared<UIScreen>());
  return *screen;
}

CGRect UIScreen::bounds() const { return {{0, 0}, DeviceProfile::current().screenSize}; }

double UIScreen::scale() const { return DeviceProfile::current().screenScale; }

}  // namespace platform
