/*
 * Default press handlers: each of the four phases hands the same presses and event unchanged to
 * nextResponder.
 */
#include "platform/UIKit/UIResponder.h"

namespace platform {

// The chain ends silently at a responder whose nextResponder is null, which is the base default.
// An override that does not call the base stops the presses there.
void UIResponder::pressesBegan(const UIPressSet& presses, const UIPressesEventPtr& event) {
  if (auto next = nextResponder()) next->pressesBegan(presses, event);
}

void UIResponder::pressesChanged(const UIPressSet& presses, const UIPressesEventPtr& event) {
  if (auto next = nextResponder()) next->pressesChanged(presses, event);
}

void UIResponder::pressesEnded(const UIPressSet& presses, const UIPressesEventPtr& event) {
  if (auto next = nextResponder()) next->pressesEnded(presses, event);
}

void UIResponder::pressesCancelled(const UIPressSet& presses, const UIPressesEventPtr& event) {
  if (auto next = nextResponder()) next->pressesCancelled(presses, event);
}

}  // namespace platform
