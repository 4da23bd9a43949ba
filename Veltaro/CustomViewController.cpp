/*
 * Routes the controller's hardware key presses to the keyboard manager, as keyDown when a press
 * begins and keyUp when it ends.
 */
#include "Veltaro/CustomViewController.h"

#include "Veltaro/KeyboardManager.h"

namespace veltaro {

void CustomViewController::pressesBegan(const platform::UIPressSet& presses, const platform::UIPressesEventPtr&) {
  handlePresses(presses, "keyDown");
}

void CustomViewController::pressesEnded(const platform::UIPressSet& presses, const platform::UIPressesEventPtr&) {
  handlePresses(presses, "keyUp");
}

void CustomViewController::handlePresses(const platform::UIPressSet& presses, const std::string& action) {
  for (const auto& press : presses) {
    auto manager = KeyboardManager::shared();
    // The manager is fetched again for each press. When there is no manager, the press is null or
    // it has no key, that press is skipped and the remaining presses are still sent.
    if (!manager || !press || !press->key()) continue;
    manager->_sendKeyboardEvent(press->key()->characters(), action);
  }
}

}  // namespace veltaro
