#include "platform/Foundation/DictionaryFields.h"

#include <cmath>

namespace platform {

std::optional<std::string> stringField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<double> finiteNumberField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  if (!value || !value->isNumber() || !std::isfinite(value->asDouble())) return std::nullopt;
  return value->asDouble();
}

std::optional<int64_t> integerField(const Dictionary& from, const std::string& key) {
  auto number = finiteNumberField(from, key);
  if (!number || std::trunc(*number) != *number || std::fabs(*number) > 9007199254740992.0) return std::nullopt;
  return static_cast<int64_t>(*number);
}

}  // namespace platform
