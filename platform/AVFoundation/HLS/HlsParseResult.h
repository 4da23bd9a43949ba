#pragma once

#include <utility>
#include <variant>

#include "platform/AVFoundation/HLS/HlsParseError.h"

namespace platform {

// The outcome of a fallible parse step: a value or the error that refused the input.
template <typename T>
class HlsParseResult {
 public:
  HlsParseResult(T value) : storage_(std::move(value)) {}
  HlsParseResult(HlsParseError error) : storage_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(storage_); }
  explicit operator bool() const { return ok(); }

  // The value; reading it from a failed result throws std::bad_variant_access.
  const T& value() const& { return std::get<T>(storage_); }
  T& value() & { return std::get<T>(storage_); }
  T&& value() && { return std::get<T>(std::move(storage_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  // The error; reading it from a successful result throws std::bad_variant_access.
  const HlsParseError& error() const { return std::get<HlsParseError>(storage_); }

 private:
  std::variant<T, HlsParseError> storage_;
};

}  // namespace platform
