#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// Serves the main queue until condition holds or timeout passes (longer in sanitizer builds);
// answers whether it held.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// Serves what the main queue holds now, and what that work queues.
void pumpPending();

}  // namespace test_support
