#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

// Base of the platform's reference-type objects: identity, equality and hashing.
class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  virtual ~NSObject() = default;

  // Identity unless a subclass says otherwise.
  virtual bool isEqual(const NSObject& other) const { return this == &other; }
  virtual size_t hash() const { return std::hash<const void*>()(this); }
};

using NSObjectPtr = std::shared_ptr<NSObject>;

}  // namespace platform
