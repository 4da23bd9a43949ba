/*
 * Holds one library failure as an immutable message and type code, shared through a pointer to
 * const; two errors compare equal when both strings match.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace tarsel {

// The player library's own failure: a sentence for people and an upper-snake-case code.
class TarselRuntimeError {
 public:
  TarselRuntimeError(std::string message, std::string type) : message_(std::move(message)), type_(std::move(type)) {}

  // Builds the shared const instance that TarselRuntimeErrorPtr names, so no holder can change it.
  static std::shared_ptr<const TarselRuntimeError> make(std::string message, std::string type) {
    return std::make_shared<const TarselRuntimeError>(std::move(message), std::move(type));
  }

  const std::string& message() const { return message_; }
  const std::string& type() const { return type_; }

  bool operator==(const TarselRuntimeError& other) const = default;

 private:
  std::string message_;
  std::string type_;
};

using TarselRuntimeErrorPtr = std::shared_ptr<const TarselRuntimeError>;

}  // namespace tarsel
