#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/SerialDelivery.h"

namespace platform {

// A publisher that holds its latest value: a new subscriber receives the current value at once,
// then every value sent, in sending order, on the thread that sends it (or on the thread already
// delivering an earlier value).
template <class T>
class CurrentValueSubject {
 public:
  using Receiver = std::function<void(const T&)>;

  explicit CurrentValueSubject(T initial = T()) : shared_(std::make_shared<Shared>(std::move(initial))) {}
  CurrentValueSubject(const CurrentValueSubject&) = delete;
  CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

  T value() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->value;
  }

  // Stores value and hands it to every subscriber.
  void send(T value) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->value = value;
      shared_->deliveries.push(Delivery{shared_->subscribers, std::move(value)});
    }
    shared_->deliverPending();
  }

  // Subscribes receiver until the returned token is cancelled or destroyed.
  [[nodiscard]] AnyCancellable sink(Receiver receiver) {
    auto subscriber = std::make_shared<Subscriber>(std::move(receiver));
    {
      std::lock_guard lock(shared_->mutex);
      shared_->subscribers.push_back(subscriber);
      shared_->deliveries.push(Delivery{{subscriber}, shared_->value});
    }
    shared_->deliverPending();
    return AnyCancellable([weakShared = std::weak_ptr<Shared>(shared_), subscriber] {
      subscriber->active = false;
      if (auto shared = weakShared.lock()) {
        std::lock_guard lock(shared->mutex);
        std::erase(shared->subscribers, subscriber);
      }
    });
  }

 private:
  struct Subscriber {
    explicit Subscriber(Receiver receiver) : receive(std::move(receiver)) {}
    Receiver receive;
    std::atomic<bool> active{true};  // cleared by cancel, so a delivery in flight skips it
  };
  using SubscriberPtr = std::shared_ptr<Subscriber>;
  struct Delivery {
    std::vector<SubscriberPtr> subscribers;
    T value;
  };
  struct Shared {
    explicit Shared(T initial) : value(std::move(initial)) {}
    void deliverPending() {
      deliveries.deliverPending([](const Delivery& delivery) {
        for (const auto& subscriber : delivery.subscribers) {
          if (subscriber->active) subscriber->receive(delivery.value);
        }
      });
    }
    std::mutex mutex;  // guards value and subscribers, and orders pushes; never held while a receiver runs
    T value;
    std::vector<SubscriberPtr> subscribers;
    SerialDelivery<Delivery> deliveries;
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
