#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class KeyValueObserverTable;

// The token of a block-form key-value observation: the observation ends on invalidate() or when
// the token is destroyed, whichever comes first. Outliving the observed object is safe.
class NSKeyValueObservation {
 public:
  NSKeyValueObservation(std::weak_ptr<KeyValueObserverTable> table, uint64_t id);
  ~NSKeyValueObservation();
  NSKeyValueObservation(const NSKeyValueObservation&) = delete;
  NSKeyValueObservation& operator=(const NSKeyValueObservation&) = delete;

  // Ends the observation; no report starts after this returns (one already running may finish).
  void invalidate();

 private:
  const std::weak_ptr<KeyValueObserverTable> table_;
  const uint64_t id_;
};

}  // namespace platform
