#pragma once

#include <memory>
#include <vector>

#include "platform/Foundation/NSObject.h"
#include "platform/UIKit/UIKey.h"

namespace platform {

enum class UIPressPhase { began, changed, stationary, ended, cancelled };

// Buttons of a remote or game controller; a keyboard press carries a key instead.
enum class UIPressType { upArrow, downArrow, leftArrow, rightArrow, select, menu, playPause, keyboard };

// One physical button or key press.
class UIPress : public NSObject {
 public:
  UIPress(UIPressPhase phase, UIPressType type, UIKeyPtr key);
  // A keyboard press of key.
  static std::shared_ptr<UIPress> withKey(UIPressPhase phase, UIKeyPtr key);

  UIPressPhase phase() const { return phase_; }
  UIPressType type() const { return type_; }
  // The key of a keyboard press; none for other buttons.
  const UIKeyPtr& key() const { return key_; }

 private:
  UIPressPhase phase_;
  UIPressType type_;
  UIKeyPtr key_;
};

using UIPressPtr = std::shared_ptr<UIPress>;
// The presses of one event, in the order they are handed out.
using UIPressSet = std::vector<UIPressPtr>;

}  // namespace platform
