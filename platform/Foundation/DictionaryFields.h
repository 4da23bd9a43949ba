#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

// Typed reads of a decoded message's fields: none when the key is absent or holds another type.
std::optional<std::string> stringField(const Dictionary& from, const std::string& key);
// A number that is also finite.
std::optional<double> finiteNumberField(const Dictionary& from, const std::string& key);
// A whole number that a double holds exactly (within 2^53 of zero).
std::optional<int64_t> integerField(const Dictionary& from, const std::string& key);

}  // namespace platform
