/*
 * Runs a stored cancel action at most once. Moves hand the action over and leave the source empty;
 * cancel and the destructor take the action and run it.
 */
#include "platform/Combine/AnyCancellable.h"

#include <utility>

namespace platform {

AnyCancellable::AnyCancellable(AnyCancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept {
  if (this != &other) {
    // Assignment first cancels the subscription this token held, then takes the other's.
    cancel();
    cancel_ = std::exchange(other.cancel_, nullptr);
  }
  return *this;
}

AnyCancellable::~AnyCancellable() { cancel(); }

void AnyCancellable::cancel() {
  // The action is cleared before it runs, so a re-entrant cancel finds nothing.
  if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
}

}  // namespace platform
