#pragma once

#include <memory>
#include <mutex>

namespace platform {

// The instance of Module the host made last, for a module whose events all go out through one
// instance. Held weakly: none before the first is made, none once its host lets it go.
template <class Module>
class LastCreatedModule {
 public:
  // Notes module as the one made last; called from its moduleDidInitialize, once the host owns it.
  static void note(Module& module) {
    auto held = std::static_pointer_cast<Module>(module.shared_from_this());
    std::lock_guard lock(state().mutex);
    state().instance = std::move(held);
  }

  // The instance made last, while it lives.
  static std::shared_ptr<Module> get() {
    std::lock_guard lock(state().mutex);
    return state().instance.lock();
  }

 private:
  struct State {
    std::mutex mutex;  // guards instance: noted on the thread the host makes modules on, read by every sender
    std::weak_ptr<Module> instance;
  };

  // Never destroyed, so a sender on another queue may still read it while the process ends.
  static State& state() {
    static auto* held = new State;
    return *held;
  }
};

}  // namespace platform
