#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Foundation/NSObject.h"

namespace platform {

// Input strings of the keys that type no character.
inline constexpr char UIKeyInputUpArrow[] = "UIKeyInputUpArrow";
inline constexpr char UIKeyInputDownArrow[] = "UIKeyInputDownArrow";
inline constexpr char UIKeyInputLeftArrow[] = "UIKeyInputLeftArrow";
inline constexpr char UIKeyInputRightArrow[] = "UIKeyInputRightArrow";
inline constexpr char UIKeyInputEscape[] = "UIKeyInputEscape";
inline constexpr char UIKeyInputPageUp[] = "UIKeyInputPageUp";
inline constexpr char UIKeyInputPageDown[] = "UIKeyInputPageDown";

// Modifier keys held during a press; a bit mask.
enum UIKeyModifierFlags : int64_t {
  UIKeyModifierAlphaShift = 1 << 16,
  UIKeyModifierShift = 1 << 17,
  UIKeyModifierControl = 1 << 18,
  UIKeyModifierAlternate = 1 << 19,
  UIKeyModifierCommand = 1 << 20,
  UIKeyModifierNumericPad = 1 << 21,
};

// USB HID usage codes of the keyboard page, for the keys the app meets.
enum class UIKeyboardHIDUsage : int64_t {
  keyboardA = 0x04,  // letters follow in order to keyboardZ = 0x1D
  keyboardZ = 0x1D,
  keyboard1 = 0x1E,  // digits 1 to 9 follow, then 0
  keyboard0 = 0x27,
  keyboardReturnOrEnter = 0x28,
  keyboardEscape = 0x29,
  keyboardDeleteOrBackspace = 0x2A,
  keyboardTab = 0x2B,
  keyboardSpacebar = 0x2C,
  keyboardPageUp = 0x4B,
  keyboardPageDown = 0x4E,
  keyboardRightArrow = 0x4F,
  keyboardLeftArrow = 0x50,
  keyboardDownArrow = 0x51,
  keyboardUpArrow = 0x52,
  keyboardUnknown = 0,
};

// The key of a hardware keyboard press: what it types with and without its modifiers.
class UIKey : public NSObject {
 public:
  UIKey(std::string characters, std::string charactersIgnoringModifiers, int64_t modifierFlags,
        UIKeyboardHIDUsage keyCode);

  const std::string& characters() const { return characters_; }
  const std::string& charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
  int64_t modifierFlags() const { return modifierFlags_; }
  UIKeyboardHIDUsage keyCode() const { return keyCode_; }

 private:
  std::string characters_;
  std::string charactersIgnoringModifiers_;
  int64_t modifierFlags_;
  UIKeyboardHIDUsage keyCode_;
};

using UIKeyPtr = std::shared_ptr<UIKey>;

}  // namespace platform
