/*
 * Reads typed values out of decoded dictionaries, each field reader looking the key up once and
 * passing the value to a type check. Absence and a wrong type both give an empty result, so
 * callers cannot tell them apart. Numeric fields go through wholeNumber or finiteNumber, which
 * reject values that would not convert exactly.
 */
#include "platform/Foundation/DictionaryFields.h"

#include <cmath>

namespace platform {

std::optional<int64_t> wholeNumber(const Value& value) {
  if (value.isInteger()) return value.asInteger();
  if (!value.isDouble()) return std::nullopt;
  double number = value.asDouble();
  // The bound is 2^53, within which every whole double is exact, and it keeps the cast below in
  // range: 3.0 gives 3, 2.5 fails since trunc gives 2, and NaN or infinity fail the finiteness
  // test.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(number);
}

std::optional<double> finiteNumber(const Value& value) {
  // Infinity and NaN give none, so callers only see usable finite numbers.
  if (!value.isNumber() || !std::isfinite(value.asDouble())) return std::nullopt;
  return value.asDouble();
}

std::optional<std::string> stringField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<double> finiteNumberField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value ? finiteNumber(*value) : std::nullopt;
}

std::optional<int64_t> integerField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value ? wholeNumber(*value) : std::nullopt;
}

std::optional<bool> boolField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isBool() ? std::optional<bool>(value->asBool()) : std::nullopt;
}

std::optional<Date> dateField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isDate() ? std::optional<Date>(value->asDate()) : std::nullopt;
}

// The pointer aims into from itself and stays valid only while from lives and that entry is left
// unchanged.
const Dictionary* dictionaryField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isDictionary() ? &value->asDictionary() : nullptr;
}

const Array* arrayField(const Dictionary& from, const std::string& key) {
  const Value* value = from.find(key);
  return value && value->isArray() ? &value->asArray() : nullptr;
}

}  // namespace platform
