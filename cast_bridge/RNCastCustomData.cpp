/*
 * Reads custom data defensively: anything other than a dictionary becomes an empty dictionary, and
 * lookups give null or none instead of failing.
 */
#include "cast_bridge/RNCastCustomData.h"

#include "platform/Foundation/DictionaryFields.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCastCustomData::of(const std::optional<Value>& customData) {
  return customData && customData->isDictionary() ? customData->asDictionary() : Dictionary{};
}

Value RNCastCustomData::valueOrNull(const Dictionary& customData, const std::string& key) {
  const Value* value = customData.find(key);
  // A missing key gives an explicit null value rather than an absent one, so the callers' Value
  // fields still appear, set to null.
  return value ? *value : Value(nullptr);
}

std::optional<std::string> RNCastCustomData::string(const Dictionary& customData, const std::string& key) {
  return platform::stringField(customData, key);
}

}  // namespace cast_bridge
