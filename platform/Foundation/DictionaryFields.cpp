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

}  // namespace platform
