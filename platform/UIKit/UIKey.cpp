/*
 * Builds a key record, taking both strings by value and moving them into the fields.
 */
#include "platform/UIKit/UIKey.h"

#include <utility>

namespace platform {

UIKey::UIKey(std::string characters, std::string charactersIgnoringModifiers, int64_t modifierFlags,
             UIKeyboardHIDUsage keyCode)
    : characters_(std::move(characters)),
      charactersIgnoringModifiers_(std::move(charactersIgnoringModifiers)),
      modifierFlags_(modifierFlags),
      keyCode_(keyCode) {}

}  // namespace platform
