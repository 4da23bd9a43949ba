#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Feeds values in order into one hash; the order matters.
class Hasher {
 public:
  void combine(size_t value) { seed_ ^= value + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2); }
  void combine(const std::string& value) { combine(std::hash<std::string>()(value)); }
  size_t finalize() const { return seed_; }

 private:
  size_t seed_ = 0;
};

}  // namespace platform
