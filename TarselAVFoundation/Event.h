#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Foundation/SameOwner.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/SerialDelivery.h"

namespace tarsel {

// What an event of payload T hands its handlers: T itself, or nothing for Event<void>.
template <class T>
using EventPayload = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// A handler of listener type L: a member function of L or a callable taking (L&, const T&), or (L&)
// for Event<void>; it is bound to the live listener at each delivery.
template <class H, class L, class T>
concept EventHandler = (std::is_void_v<T> && std::invocable<const H&, L&>) ||
                       (!std::is_void_v<T> && std::invocable<const H&, L&, const EventPayload<T>&>);

// Typed publish/subscribe. Listeners are held weakly and handlers strongly. Emissions are delivered
// on a global queue in emission order, never two at once: one work item delivers every value waiting
// when it runs, so a burst of emissions costs one hop.
template <class T>
class Event {
 public:
  using Payload = EventPayload<T>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Appends a subscription; the same listener added twice is called twice per emission.
  template <class L, class H>
    requires EventHandler<H, L, T>
  void addListener(const std::shared_ptr<L>& listener, H handler) {
    auto invoker = std::make_shared<Invoker>();
    invoker->listener = listener;
    invoker->closure = [weakListener = std::weak_ptr<L>(listener),
                        handler = std::move(handler)](const Payload& value) -> bool {
      auto strongListener = weakListener.lock();
      if (!strongListener) return false;
      if constexpr (std::is_void_v<T>) {
        std::invoke(handler, *strongListener);
      } else {
        std::invoke(handler, *strongListener, value);
      }
      return true;
    };
    shared_->edit([&](InvokerList& invokers) { invokers.push_back(std::move(invoker)); });
  }

  // Queues the value; when no delivery is running or on its way, submits one to the global queue of
  // qos. A value emitted while one is on its way rides with it, at that delivery's class.
  void emit(Payload value, platform::QoSClass qos)
    requires(!std::is_void_v<T>)
  {
    if (shared_->deliveries.pushAndClaim(std::move(value))) submitDelivery(qos);
  }
  void emit(platform::QoSClass qos)
    requires std::is_void_v<T>
  {
    if (shared_->deliveries.pushAndClaim(Payload{})) submitDelivery(qos);
  }

  // Drops every subscription of listener and every subscription whose listener is gone.
  template <class L>
  void removeListener(const std::shared_ptr<L>& listener) {
    std::weak_ptr<const void> target = listener;
    shared_->edit([&](InvokerList& invokers) {
      std::erase_if(invokers, [&](const std::shared_ptr<const Invoker>& invoker) {
        return invoker->listener.expired() || platform::sameOwner(invoker->listener, target);
      });
    });
  }

  void removeAllListeners() {
    shared_->edit([](InvokerList& invokers) { invokers = {}; });
  }

  // Subscriptions held now, dead ones not yet dropped included.
  size_t invokerCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->invokers->size();
  }

 private:
  struct Invoker {
    std::weak_ptr<const void> listener;
    // Calls the handler on the live listener and answers true, or answers false when it is gone.
    std::function<bool(const Payload&)> closure;
  };
  using InvokerList = std::vector<std::shared_ptr<const Invoker>>;

  // Outlives the event while deliveries are queued.
  struct Shared {
    std::mutex mutex;  // guards invokers (replaced, never changed in place); never held while handlers run
    std::shared_ptr<const InvokerList> invokers = std::make_shared<const InvokerList>();
    platform::SerialDelivery<Payload> deliveries;

    template <class Change>
    void edit(Change&& change) {
      std::lock_guard lock(mutex);
      auto edited = std::make_shared<InvokerList>(*invokers);
      change(*edited);
      invokers = std::move(edited);
    }

    std::shared_ptr<const InvokerList> snapshot() {
      std::lock_guard lock(mutex);
      return invokers;
    }

    void deliver(const Payload& value) {
      auto current = snapshot();
      std::vector<const Invoker*> dead;
      for (const auto& invoker : *current) {
        if (!invoker->closure(value)) dead.push_back(invoker.get());
      }
      if (dead.empty()) return;
      // The list may have changed while handlers ran: drop each dead invoker where it is now.
      edit([&](InvokerList& invokers) {
        for (const Invoker* deadInvoker : dead) {
          auto found = std::find_if(invokers.begin(), invokers.end(),
                                    [&](const auto& invoker) { return invoker.get() == deadInvoker; });
          if (found != invokers.end()) invokers.erase(found);
        }
      });
    }
  };

  void submitDelivery(platform::QoSClass qos) {
    platform::DispatchQueue::global(qos)->async([shared = shared_] {
      shared->deliveries.deliverClaimed([&](const Payload& value) { shared->deliver(value); });
    });
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace tarsel
