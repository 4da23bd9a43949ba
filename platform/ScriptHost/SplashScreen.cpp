/*
 * Holds one black cover view over the key window's bounds in a shared slot. show replaces any
 * cover already there, hide removes it from the window and empties the slot, and isVisible reports
 * whether the slot holds one.
 */
#include "platform/ScriptHost/SplashScreen.h"

#include <memory>

#include "platform/Foundation/Log.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {
namespace {

// Main thread only.
std::shared_ptr<UIView>& cover() {
  // Allocated once and never deleted, so the slot is not destroyed at exit.
  static auto* view = new std::shared_ptr<UIView>();
  return *view;
}

}  // namespace

void SplashScreen::show() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!window) {
    NSLog("There is no window for the splash screen to cover.");
    return;
  }
  // Hiding first means a second show replaces the cover rather than stacking a second one.
  hide();
  cover() = std::make_shared<UIView>(window->bounds());
  cover()->setBackgroundColor(UIColor::blackColor());
  window->addSubview(cover());
}

void SplashScreen::hide() {
  if (!cover()) return;
  cover()->removeFromSuperview();
  cover().reset();
}

bool SplashScreen::isVisible() { return cover() != nullptr; }

}  // namespace platform
