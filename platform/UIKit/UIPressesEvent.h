#pragma once

#include <memory>

#include "platform/Foundation/NSObject.h"
#include "platform/UIKit/UIPress.h"

namespace platform {

// The event that carries a set of presses through the responder chain.
class UIPressesEvent : public NSObject {
 public:
  explicit UIPressesEvent(UIPressSet presses) : presses_(std::move(presses)) {}
  const UIPressSet& allPresses() const { return presses_; }

 private:
  UIPressSet presses_;
};

using UIPressesEventPtr = std::shared_ptr<UIPressesEvent>;

}  // namespace platform
