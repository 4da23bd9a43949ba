#pragma once

#include <functional>

namespace platform {

// A subscription token: cancels its subscription when cancelled or destroyed.
class AnyCancellable {
 public:
  AnyCancellable() = default;
  explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  AnyCancellable(AnyCancellable&& other) noexcept;
  AnyCancellable& operator=(AnyCancellable&& other) noexcept;
  AnyCancellable(const AnyCancellable&) = delete;
  AnyCancellable& operator=(const AnyCancellable&) = delete;
  ~AnyCancellable();

  // Ends the subscription; later calls do nothing.
  void cancel();

 private:
  std::function<void()> cancel_;
};

}  // namespace platform
