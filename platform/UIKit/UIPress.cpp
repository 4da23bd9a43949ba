/*
 * Constructs presses; withKey is the shortcut for a keyboard press and fixes the type to keyboard
 * around the given key.
 */
#include "platform/UIKit/UIPress.h"

#include <utility>

namespace platform {

UIPress::UIPress(UIPressPhase phase, UIPressType type, UIKeyPtr key)
    : phase_(phase), type_(type), key_(std::move(key)) {}

std::shared_ptr<UIPress> UIPress::withKey(UIPressPhase phase, UIKeyPtr key) {
  return std::make_shared<UIPress>(phase, UIPressType::keyboard, std::move(key));
}

}  // namespace platform
