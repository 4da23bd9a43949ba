#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "platform/Foundation/Error.h"

namespace platform {

// The outcome of a fallible call: a value or the error that stopped it.
template <typename T, typename E = ErrorPtr>
class Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : storage_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; reading it from a failed result throws std::bad_variant_access.
  const T& value() const& { return std::get<0>(storage_); }
  T& value() & { return std::get<0>(storage_); }
  T&& value() && { return std::get<0>(std::move(storage_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // The error; reading it from a successful result throws std::bad_variant_access.
  const E& error() const { return std::get<1>(storage_); }

 private:
  std::variant<T, E> storage_;
};

// The outcome of a fallible call that gives nothing back: success or the error that stopped it.
template <typename E>
class Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The error; reading it from a success throws std::bad_optional_access.
  const E& error() const { return error_.value(); }

 private:
  std::optional<E> error_;
};

}  // namespace platform

// Returns a failed result's error from the enclosing function, whose own result takes that error:
//   auto parsed = parse(text);
//   RETURN_IF_FAILED(parsed);
#define RETURN_IF_FAILED(result)                         \
  do {                                                   \
    const auto& failedOrNot_ = (result);                 \
    if (!failedOrNot_.ok()) return failedOrNot_.error(); \
  } while (false)
