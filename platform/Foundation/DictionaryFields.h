#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Typed reads of one value: none when it holds another type.
// An integer, or a double that holds a whole number exactly (within 2^53 of zero).
std::optional<int64_t> wholeNumber(const Value& value);
// A number that is also finite.
std::optional<double> finiteNumber(const Value& value);

// Typed reads of a decoded message's fields: none when the key is absent or holds another type.
std::optional<std::string> stringField(const Dictionary& from, const std::string& key);
std::optional<double> finiteNumberField(const Dictionary& from, const std::string& key);
std::optional<int64_t> integerField(const Dictionary& from, const std::string& key);
std::optional<bool> boolField(const Dictionary& from, const std::string& key);
std::optional<Date> dateField(const Dictionary& from, const std::string& key);
// The nested dictionary or array in place, or nullptr.
const Dictionary* dictionaryField(const Dictionary& from, const std::string& key);
const Array* arrayField(const Dictionary& from, const std::string& key);

}  // namespace platform
